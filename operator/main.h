// main.h -- module main, the top of every effect object: its action function, its render cycle
// and the render cycle's per-family differences, as data.
#pragma once
#include "operator.h"

extern "C" {

// The action function that the description list's action tag points to: opens, closes or
// renders as the message's action code says; 0 for the other codes.
int32_t mainAction(OperatorMessage* message);

// The render cycle of action 3 for this plug-in's family: opPutField's result, or -1.
int32_t mainRender(OperatorMessage* message);

// How one family of plug-ins renders. Exactly one of effect and byOption is set.
struct MainVariant {
    // Fills the work picture's rectangle from field 0 before the effect runs (the
    // first-revision alpha engine writes only the pixels the transition has reached); null
    // when the effect writes every pixel itself.
    void (*fillWork)(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region);
    // The single effect entry; a non-zero result fails the render.
    EffectEntry effect;
    // Entries chosen by the option value (0 .. byOptionCount - 1); results are not checked,
    // and a value outside that range refuses the render.
    const EffectProcedure* byOption;
    int32_t byOptionCount;
    // The option whose value is read at every render; null passes 0 to the effect.
    const OperatorOption* option;
    // Called before the work picture is taken; non-zero refuses the render (null: always ready).
    int32_t (*prepare)(void);
    // The effect may take field 0 itself as its work picture: it reads each pixel of the
    // outgoing picture, and its chroma pair, before writing them, writes only pixels of the
    // rectangle, and leaves only pixels that fillWork copies from field 0 (or none). The render
    // then takes no work picture, fills nothing and copies nothing back, wherever the copy back
    // would carry every chroma pair of the rectangle; elsewhere it goes through a work picture.
    bool inField0 = false;
    // Where not null, whether the effect takes field 0 itself in this render (the option value,
    // the message, both fields' pictures and the rectangle): an effect that may do so for some
    // options, positions or fields only.
    bool (*inField0For)(int32_t option, const OperatorMessage* message, const Yuv8Buffer* incoming,
                        const Yuv8Buffer* outgoing, const Yuv8Region* region) = nullptr;
};

// The render cycle of one variant: fetch both fields at the message's position, check them,
// run the effect on a work picture, copy the rectangle back into field 0 and hand it over (or,
// for a variant that may, run the effect in field 0 itself with the same result).
// Every field obtained is given back exactly once. Result: opPutField's result, or -1.
int32_t mainRenderWith(const MainVariant* variant, const OperatorMessage* message);

}  // extern "C"
