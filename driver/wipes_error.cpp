// wipes_error.cpp -- texts for the wipes program's error messages.
#include "wipes_error.h"

#include <string.h>

std::string errorText(int error)
{
    return strerror(error);
}
