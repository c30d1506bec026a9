// Live reload (debug mode): the data folder is watched, and a timeline,
// layer set, scene or texture that changes on disk replaces the one in use
// at the next frame. An edit that does not load leaves the old version in
// place; nothing here ends the program.
#pragma once
#include <string>

// Starts watching the folder (non-blocking); false, logged, when the system
// cannot watch it.
bool reload_start(const std::string& dir);
// Once per frame: reloads every file that was written or moved in since the
// last call. Returns how many were reloaded; `answered`, when given, gets how
// many changed files the demo uses (reloaded or refused, with a log line).
int reload_poll(int* answered = nullptr);
void reload_stop();

// Reloads one file of the data folder by its name there ("part1.ife"),
// GL context current. True when the new version is in use; false when it was
// refused (the old one stays) or the name is nothing the demo loads.
bool reload_file(const std::string& name);
