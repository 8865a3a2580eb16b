#pragma once
// The window state of one docked note or folder: its edge and place along the
// edge, its screen, its window size, whether it is open or detached, its own
// copy of a tab theme, its text while no text view holds it, its document
// type, a bookmark of its file or folder and the folder popup's sort settings.
// The state is stored in the item's own file as compact JSON
// (dictionaryRepresentation / jsonData, loadFromJsonString / loadFromDictionary;
// codec in DataModelJSON.h), and turned into screen geometry (anchor, tab
// origins, insets, setNearestLocationTo).
//
// Points are global screen points, origin at the bottom left of the primary
// screen, y up. `location` is the tab centre on its edge as a fraction of the
// screen's docking frame (RimletExtension::edgyFrame): one coordinate is 0 or 1
// and names the edge (x 0 left, x 1 right, y 0 bottom, y 1 top).
//
// A new DataModel has every field zero, NO or empty; it gets its values from
// defaultModelForType, copy or a stored record. Main thread only.
#include "platform/Geometry.h"
#include "platform/Screens.h"
#include "themes/EdgeAnchor.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QTextDocument;
class Theme;

// Document types of docked items.
inline const QString kRTFDocumentType = QStringLiteral("RTFDocumentType");
inline const QString kRTFDDocumentType = QStringLiteral("RTFDDocumentType");
inline const QString kFolderDocumentType = QStringLiteral("FolderDocumentType");

// The extended attribute that holds a file's colour label: one ASCII digit 0
// to 7 (0 no label). Files without the attribute have label 0.
inline constexpr char kLabelAttributeName[] = "user.quiver.label";
// The label number of a file or folder: 0 to 7, or nothing when it cannot be
// read or the attribute holds something else.
std::optional<int> labelNumberOfPath(const QString& path);

class DataModel : public QObject {
    Q_OBJECT
public:
    DataModel();
    ~DataModel() override;

    // The smallest content size, each side (points).
    static double minimumWidth() { return 160.0; }
    static double minimumHeight() { return 160.0; }
    // The size of a new item's window when nothing else is known.
    static platform::Size defaultWindowSize() { return {260, 347}; }

    // A new model for a document type (kRTFDocumentType, kRTFDDocumentType,
    // kFolderDocumentType or a null string): the remembered window size of the
    // type, the middle of the bottom edge of the first screen, a copy of the
    // registry's default character theme and the remembered sort settings.
    static std::unique_ptr<DataModel> defaultModelForType(const QString& type);

    // A new model with the size, flags, position, location, screen, text, a
    // copy of the theme and the type of this one. The bookmark, the sort
    // settings, `vertical` and `dirty` are not copied; no setting is written.
    std::unique_ptr<DataModel> copy() const;

    // ---- stored state

    // Content plus the 5-point inset on every side. The setter keeps each side
    // between 170 and 2000 points (the maximum applied first), rounded up to a
    // whole point; a size with a side that is not finite becomes 260 x 347.
    platform::Size windowSize() const { return windowSize_; }
    void setWindowSize(platform::Size size);

    bool isDetached() const { return detached_; }
    void setDetached(bool detached) { detached_ = detached; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded) { expanded_ = expanded; }
    bool isVertical() const { return vertical_; }
    void setVertical(bool vertical) { vertical_ = vertical; }
    bool isDirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }

    // Centre of the tab while the item is open or detached.
    platform::Point headerPosition() const { return headerPosition_; }
    void setHeaderPosition(platform::Point p) { headerPosition_ = p; }
    platform::Point location() const { return location_; }
    void setLocation(platform::Point p) { location_ = p; }
    // Index in platform::Screens' list; past the end means the first screen.
    quint64 screenIndex() const { return screenIndex_; }
    void setScreenIndex(quint64 index) { screenIndex_ = index; }

    // The note text while no text view holds it: the model keeps its own
    // copy (the getter answers that copy; null when there is none).
    // A text may wait in its file until it is first asked for: the getter is
    // the one way to the text, and it runs the loader first (once; the
    // loader sets the text). Setting a text drops a loader still waiting.
    QTextDocument* attributedString() const;
    void setAttributedString(const QTextDocument* text);
    // Runs at the next attributedString(), then is dropped.
    void setTextLoader(std::function<void()> loader) { textLoader_ = std::move(loader); }
    // Whether the text is in memory (no loader waits).
    bool isTextLoaded() const { return !textLoader_; }
    // A stamp that changes whenever the text is set (unique among all models),
    // so that an owner can tell whether the text is still one it knows.
    quint64 textGeneration() const { return textGeneration_; }

    // The model's own copy of a registry theme; changed in place by callers.
    Theme* theme() const { return theme_.get(); }
    void setTheme(const Theme* theme);

    QString fileType() const { return fileType_; }
    void setFileType(const QString& type) { fileType_ = type; }

    // Set by every expandedHeaderOrigin(): whether the open tab was moved
    // along the edge to keep the content on the screen.
    bool expandedHeaderOriginAdjusted() const { return expandedHeaderOriginAdjusted_; }
    void setExpandedHeaderOriginAdjusted(bool adjusted) { expandedHeaderOriginAdjusted_ = adjusted; }

    // The bookmark (Bookmark.h) of the folder of a folder document, or of the
    // note file itself; empty for none.
    QByteArray bookmarkData() const { return bookmarkData_; }
    void setBookmarkData(const QByteArray& data) { bookmarkData_ = data; }

    // Folder popup settings. Each setter also writes the setting that new
    // folders start from: "KXSortKey" (a null key removes it),
    // "KXSortInAscending", "KXFolderStackType".
    QString sortKey() const { return sortKey_; }
    void setSortKey(const QString& key);
    bool ascending() const { return ascending_; }
    void setAscending(bool ascending);
    // 0 grid, 1 list.
    qint64 folderStackType() const { return folderStackType_; }
    void setFolderStackType(qint64 type);

    // ---- bookmark

    // Stores a bookmark of the local file or folder of the URL; an empty URL,
    // or one that cannot be bookmarked ("error ..." is logged), removes it.
    void setFolderURL(const QUrl& url);
    // Resolves the bookmark at every call: an empty URL when there is none.
    // Logs "** stale **" for a stale bookmark (still answered; a note's own
    // bookmark is not stale while its path holds a note of the model's type
    // on the same device, since every save replaces the file); when it does
    // not resolve, logs "*** failed to resolve bookmark <length>. Try agian **"
    // and tries once more, then logs "** still nill **" and answers empty.
    QUrl folderURL() const;

    // Replaces the theme's userInfo: "icon" (QImage) the desktop's icon of the
    // file or folder of folderURL and "labelColor" (int) its label; only "icon"
    // the resource "UnknownIcon" when nothing is there.
    void updateThemeUserInfo();
    // The picture that stands for a file that is not there: the application
    // image "UnknownIcon".
    static QImage unknownIcon();

    // ---- stored form (DataModelJSON.h)

    // The record's members: "anchor", "windowWidth", "windowHeight",
    // "detached", "expanded", "vertical", "headerPositionX", "headerPositionY",
    // "locationX", "locationY", "bookmarkData" (when there is a bookmark),
    // "sortKey" (when there is one), "folderStackType", "ascending",
    // "screenIndex", "themeKey" (when the registry has a key for the theme),
    // "themeID" (when the theme has an identifier).
    QVariantMap dictionaryRepresentation() const;
    // The compact UTF-8 JSON of dictionaryRepresentation(). Sizes and
    // positions are whole numbers in single precision (beyond its range the
    // largest float, NaN as 0), so every model can be written.
    QByteArray jsonData() const;
    // Applies a JSON text when it is an object; any other text changes
    // nothing and logs nothing.
    void loadFromJsonString(const QString& text);
    // Applies a record. Members may be numbers, booleans or strings in any
    // mix (DataModelJSON::floatValue and friends); missing ones read as 0 or
    // NO. Older records ("headerOrigin", "windowSize") are converted and
    // marked dirty. Values that are not finite are mended (a window side:
    // the default size; a position: 0; a location fraction: 0.001 for NaN,
    // the nearer end for infinities), and a location that names no edge is
    // put on the nearest edge; the model is then marked dirty.
    void loadFromDictionary(const QVariantMap& record);

    // ---- edge geometry

    // The edge named by `location`: x 0 left, x 1 right, y 0 bottom, y 1 top
    // (tested in that order); EdgeAnchorNotFound for any other location.
    EdgeAnchor anchor() const;
    // (5, 5, 5, 5): top, left, bottom, right.
    platform::EdgeInsets windowContentInset() const { return {5, 5, 5, 5}; }
    // windowSize less the insets.
    platform::Size contentSize() const;
    // Margins of the animation window around the content.
    platform::EdgeInsets windowContentInsetForAnimationWindow() const;
    // The tab's thickness: the theme's tab height on the bottom and top edges,
    // its width on the others.
    double headerHeight() const;
    // The screen of screenIndex, the first screen when the index is past the
    // list, nothing without screens.
    std::optional<platform::ScreenInfo> screen() const;

    // Tab window origin of the closed, docked item (rounded).
    platform::Point headerOriginWhenCollapsed() const;
    // Tab window origin of the open or detached item from headerPosition (rounded).
    platform::Point floatingHeaderOriginFromHeaderPosition() const;
    // The floating origin when the item is detached or expanded, else the collapsed one.
    platform::Point headerOrigin() const;
    // Tab window origin of the item opened from its edge; also sets
    // expandedHeaderOriginAdjusted. On a docking frame that is the whole
    // screen the top panel's strip stays free.
    platform::Point expandedHeaderOrigin();
    // Tab window origin for the shrink animation of a detached item.
    platform::Point expandedHeaderOriginForShrinking() const;
    // The centre (headerPosition) of a tab window at the origin.
    platform::Point headerPositionFromHeaderOrigin(platform::Point origin) const;

    // Places the item on an edge of the screen nearest to the point along the
    // preferred edge (bottom 0, top 1, right 3; any other value the left
    // edge), the fraction kept between 0.001 and 0.999 (NaN gives 0.001), and
    // sets screenIndex to the screen's index (0 when not in the list).
    void setNearestLocationTo(platform::Point point, const std::optional<platform::ScreenInfo>& screen,
                              EdgeAnchor preferredAnchor);

    // How much of its edge the closed tab covers: the theme's tab picture
    // along the edge, at most the content's extent (the tab window's).
    double tabLengthAlongEdge() const;
    // Moves the closed, docked item along its edge to the nearest place where
    // no tab of `shown` covers any of its own (tabs may touch), on the same
    // edge of the next screen when its edge has no room (the same fraction
    // wanted there). Answers false, changing nothing, when its place is free
    // already, when it is detached or on no edge, or when no edge has room.
    bool moveToFreePlace(const QList<const DataModel*>& shown);

signals:
    // After every setWindowSize().
    void windowSizeChanged();

private:
    // The descender of the theme on the given edge (0 without theme).
    double descender(EdgeAnchor anchor) const;
    void shiftOutwardByDescender(EdgeAnchor anchor, double* x, double* y) const;
    // The tab window of the open or detached item: as wide as the content on
    // a top or bottom edge, as tall as it on a side.
    platform::Size floatingHeaderSize() const;
    // The rounded tab window origin of the open or detached item centred on position.
    platform::Point originFromHeaderPosition(platform::Point position) const;
    // headerPosition as the record stores it: whole numbers that lead back
    // to the same tab origin.
    platform::Point storedHeaderPosition() const;
    void placeLocationOnNearestEdge();
    // The smallest rectangle holding every screen's frame; none without screens.
    static std::optional<platform::Rect> screensUnion();

    platform::Size windowSize_;
    bool detached_ = false;
    bool expanded_ = false;
    bool vertical_ = false;
    bool dirty_ = false;
    platform::Point headerPosition_;
    platform::Point location_;
    quint64 screenIndex_ = 0;
    std::unique_ptr<QTextDocument> attributedString_;
    // Mutable: loading late changes no text a caller could have seen.
    mutable std::function<void()> textLoader_;
    quint64 textGeneration_ = 0;
    std::unique_ptr<Theme> theme_;
    QString fileType_;
    bool expandedHeaderOriginAdjusted_ = false;
    QByteArray bookmarkData_;
    QString sortKey_;
    bool ascending_ = false;
    qint64 folderStackType_ = 0;
};
