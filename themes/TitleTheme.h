#pragma once
// The tab of a docked folder, drawn from the folder's title, icon and Finder
// label rather than from a collection picture: the normal folder tab (type 0,
// registry key "kxqvr") and the mini folder tab (type 1, "minikxqvr"). Other
// types draw nothing and measure 10 x 10 points.
#include "themes/Theme.h"
#include "themes/TitleTruncation.h"

#include <QGradient>

namespace platform {
class GraphicsContext;
}

class TitleTheme : public Theme {
public:
    // Titled with the string-table value of "Untitled", type 0.
    TitleTheme();

    // A new TitleTheme with the same scale, title, userInfo and type.
    std::unique_ptr<Theme> copy() const override;

    // White, bold system font of 13 points (type 0) or 11 points (type 1).
    TextAttributes titleAttributes() const;
    void drawForAnchor(EdgeAnchor anchor, const platform::Rect& rect) const override;
    platform::Size sizeForAnchor(EdgeAnchor anchor) const override;
    // The tab with that length along its edge (0 for its own length).
    QImage createScaledImageForAnchor(EdgeAnchor anchor, double width) const override;
    // Three stops of the Finder label colour n (light, the colour, darker);
    // empty for a number outside 1 to 7.
    static QGradientStops gradientForLabel(qint64 label);

    int titleThemeType() const { return titleThemeType_; }
    void setTitleThemeType(int type) { titleThemeType_ = type; }

private:
    void drawNormalTab(platform::GraphicsContext& context, EdgeAnchor anchor, double length, double thickness,
                       qint64 label) const;
    void drawMiniTab(platform::GraphicsContext& context, EdgeAnchor anchor, double width, double height, double length,
                     double thickness, qint64 label) const;

    int titleThemeType_ = 0;
};

// Helpers shared by the drawn tabs (folder title tabs and text tabs).
namespace tabdrawing {

// The Finder label number of a userInfo ("labelColor"); 0 when missing or
// outside 0 to 7 (no label, no room for one).
qint64 labelNumber(const QVariantMap& userInfo);
// The length along the edge and the thickness of a rectangle for the anchor.
void lengthAndThickness(EdgeAnchor anchor, double width, double height, double* length, double* thickness);
// A size of length x thickness for the anchor, each rounded up as a 32-bit float.
platform::Size sizeForAnchor(EdgeAnchor anchor, double length, double thickness);
// Turns the context so that x runs along the edge and y = 0 is the screen edge
// (anchors 2 and 3); flips it upside down for the top edge when asked.
void applyDrawingSpace(platform::GraphicsContext& context, EdgeAnchor anchor, double width, double height,
                       bool flipTop);
// Adds a rounded rectangle with a corner oval of ovalWidth x ovalHeight to the path.
void addRoundedRect(platform::GraphicsContext& context, const platform::Rect& rect, double ovalWidth,
                    double ovalHeight);
// Draws the text with its line box's bottom-left corner at the point.
void drawTitle(platform::GraphicsContext& context, const QString& text, platform::Point at,
               const TextAttributes& attributes);
// The width and line height of the text in the attributes' font.
platform::Size measure(const QString& text, const TextAttributes& attributes);

} // namespace tabdrawing
