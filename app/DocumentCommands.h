#pragma once
// The shell's commands on the shared edge document controller that come with
// the edge strips and the tab commands. The shell calls them only through
// these functions, so each is wired in one place.
#include "themes/EdgeAnchor.h"

class KXDocument;
class QMenu;
class Theme;

// A new note on the edge, at the pointer on the screen under the pointer,
// opened for typing (edgeClickedOn with no contents).
void createNoteAtEdge(EdgeAnchor anchor, Theme* theme);
// Shows every tab again and brings every document's windows to the front
// (orderFrontDocuments).
void orderFrontDocuments();
// The document's contextual menu (contextualMenuForDocument), or null; the
// document's window controller owns it.
QMenu* contextualMenuForDocument(KXDocument* document);
