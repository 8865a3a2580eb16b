#pragma once
// The program's entry: Qt application set-up, one running instance per user,
// the default settings, and a clean stop on SIGINT and SIGTERM.

int quiverMain(int argc, char** argv);

// Quiver places and stacks its own windows, which Wayland does not let a
// program do: in a Wayland session (XDG_SESSION_TYPE or WAYLAND_DISPLAY) it
// asks for Qt's xcb platform, so that it runs through XWayland, unless the
// user set QT_QPA_PLATFORM. Called before the application object is made.
void chooseWindowSystem();
