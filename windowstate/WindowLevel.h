#pragma once
// The window level of a collapsed tab, from the "float on top" settings and
// whether the dock hides itself. Reads the settings store; main thread only.

// Window level of a collapsed tab on an edge (0 bottom, 1 top, 2 left, 3 right):
// a normal window unless "KXFloatOnTop" is on; then over the menu bar on the
// top edge, and on the others below the dock when the dock hides itself or
// "KXEdgeBelowMenuBar" is on, else over the menu bar.
long windowLevelForAnchor(long anchor);
