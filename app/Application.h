#pragma once
// The program's entry: Qt application set-up, one running instance per user,
// the default settings, and a clean stop on SIGINT and SIGTERM.

int quiverMain(int argc, char** argv);
