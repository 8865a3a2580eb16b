#pragma once
// The tab of a docked note. For most characters it shows the character's
// pictures exactly like Theme; the identifiers "TAB1" and "TAB2" are text tabs
// instead: rounded labels carrying the note's title, filled with the note's
// background colour ("TAB1" in 13-point type, "TAB2" slimmer in 11-point type).
#include "themes/Theme.h"
#include "themes/TitleTruncation.h"

namespace platform {
class GraphicsContext;
}

class NoteTheme : public Theme {
public:
    // Titled with the string-table value of "Untitled".
    NoteTheme();

    // A new NoteTheme filled as Theme::copy fills a plain theme.
    std::unique_ptr<Theme> copy() const override;

    // Whether the identifier is exactly "TAB1" or "TAB2".
    bool isTextTab() const;
    // Black, bold system font of 13 points for "TAB1", else 11 points.
    TextAttributes titleAttributes() const;
    void drawForAnchor(EdgeAnchor anchor, const platform::Rect& rect) const override;
    platform::Size sizeForAnchor(EdgeAnchor anchor) const override;
    QImage createScaledImageForAnchor(EdgeAnchor anchor, double width) const override;

private:
    QColor backgroundColor() const;
    void drawTab1(platform::GraphicsContext& context, EdgeAnchor anchor, double width, double height) const;
    void drawTab2(platform::GraphicsContext& context, EdgeAnchor anchor, double width, double height) const;
};
