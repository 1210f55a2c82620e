// commands.h -- the commands of the wipes program; each returns the exit status.
#pragma once
#include <string>
#include <vector>

#include "commands/args.h"
#include "media/clip.h"
#include "wipes_plugin.h"

int commandList(const Arguments& args);
int commandRender(const Arguments& args);
int commandJoin(const Arguments& args);
int commandSheet(const Arguments& args);
int commandMaps(const Arguments& args);
int commandCheck(const Arguments& args);
int commandDemo(const Arguments& args);

// The plug-in folder: --plugins, or the default beside the program.
std::string commandPluginFolder(const Arguments& args);
// The option indices to render: the one --option names, or every entry (one pass, index -1,
// for a plug-in without option). Throws when --option names no entry.
std::vector<int32_t> commandChoices(const Plugin& plugin, const std::string& option);
// Renders plugin with option index (-1: none) from a to b and returns the sheet row of it;
// every frame also goes to each of outs. progress advances per rendered position.
class Progress;
class VideoOutput;
struct SheetRow;
SheetRow commandSheetRow(Plugin& plugin, int32_t index, FrameSource& a, FrameSource& b,
                         const TransitionSettings& settings, int32_t thumbWidth, int32_t thumbHeight,
                         const std::vector<VideoOutput*>& outs, Progress& progress);

// "wipe_flap (label 341, code 1)" for messages and summaries.
std::string commandChoiceText(const Plugin& plugin, int32_t index);
