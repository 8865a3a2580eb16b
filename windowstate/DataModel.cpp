/*
 * Holds the state of one docked or floating note or folder tab, keeps it in stored form and works
 * out where it goes on screen. A docked place is a pair of fractions of the screen's docking
 * frame: an exact 0 or 1 names the edge, the other fraction the place along it, and anchor()
 * derives the edge on which the geometry methods depend. Open tabs are placed from
 * headerPosition_, the tab's centre, instead. Loading goes through the setters, then mends values
 * the screens cannot show and marks the model dirty. Sort settings are also written to the shared
 * settings store by their setters.
 */
#include "windowstate/DataModel.h"

#include "settings/Settings.h"
#include "windowstate/Bookmark.h"
#include "windowstate/DataModelJSON.h"
#include "windowstate/RimletExtension.h"
#include "framework/UIImage.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <cmath>
#include <limits>
#include <sys/xattr.h>

using platform::EdgeInsets;
using platform::Point;
using platform::Rect;
using platform::ScreenInfo;
using platform::Size;

namespace {

// Largest window side in points. setWindowSize() cuts larger sides down to it, while
// defaultModelForType() ignores a remembered size that exceeds it.
constexpr double kMaximumSide = 2000;
// Margin between the open content and the ends of the docking frame.
constexpr double kEdgeMargin = 10;
// Size, in points, of the file icons given to folder tabs.
constexpr double kIconPoints = 32;

QString key(const char* name) { return QString::fromLatin1(name); }

// Rounded as the window system places windows: single precision, halves away from zero.
double roundPoint(double v) { return double(std::round(static_cast<float>(v))); }

// A fraction along an edge, kept off the very ends; NaN gives the low end.
double clampFraction(double v) {
    // Tested by itself because NaN fails every comparison and would pass through the min and max
    // below unchanged.
    if (std::isnan(v)) return 0.001;
    // An exact 0 or 1 means an edge to anchor(): a bottom tab at x = 0 would be taken for a left
    // one, so 0 becomes 0.001 and 1 becomes 0.999.
    return std::max(std::min(v, 0.999), 0.001);
}

// Without a screen this is an empty rectangle, so callers that divide by its sides must check them
// first.
Rect edgyFrameOf(const std::optional<ScreenInfo>& screen) {
    return screen ? RimletExtension::edgyFrame(*screen) : Rect();
}

QImage imageOfIcon(const QIcon& icon) {
    if (icon.isNull()) return {};
    const double scale = RimletExtension::maximumScaleFactor();
    // Pixels at the largest scale in use, rounded up: 32 points at a scale of 1.25 ask for 40
    // pixels.
    const int side = int(std::ceil(kIconPoints * scale));
    QImage image = icon.pixmap(QSize(side, side)).toImage();
    return image;
}

// The desktop's icon of a file or folder: the icon theme's icon of its MIME
// type, else of the generic type, else the style's file or folder icon.
QImage workspaceIconForPath(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    // QFileIconProvider draws on the widget style, which needs a QApplication; under a plainer
    // application object the icon stays null.
    if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        icon = QFileIconProvider().icon(QFileInfo(path));
    return imageOfIcon(icon);
}

// Values of other types are not converted: a stored number 42 gives a null string, just as a
// missing member does.
QString stringMember(const QVariantMap& record, const QString& name) {
    const QVariant v = record.value(name);
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

// Tells a stored empty string from a missing member.
bool hasStringMember(const QVariantMap& record, const QString& name) {
    return record.value(name).metaType().id() == QMetaType::QString;
}

// Whether a resolved bookmark of a model of the given document type is stale.
// A note's bookmark is of the note file itself, and notes are saved by writing
// a sibling and renaming it over the note: every save gives the file a new
// inode while it stays the same note. So for a note the path is the identity:
// its bookmark is stale only when the path no longer holds a note of the
// document's kind (a file for RTF, a package folder for RTFD) on the recorded
// device. Folders keep the full check: nothing here replaces a user's folder,
// so a new inode there means another folder.
bool bookmarkIsStale(const Bookmark::Resolution& resolved, const QString& fileType) {
    if (!resolved.stale) return false;
    // The path is gone, cannot be examined or lies on another device, which counts as stale for
    // every document type.
    if (!resolved.replacedOnSameDevice) return true;
    if (fileType == kRTFDocumentType) return resolved.kind != Bookmark::Kind::RegularFile;
    if (fileType == kRTFDDocumentType) return resolved.kind != Bookmark::Kind::Directory;
    return true;
}

} // namespace

// Gives 0 when the file has no label or its file system keeps no attributes, 1 to 7 for a label,
// and nothing when the attribute cannot be read or makes no sense.
std::optional<int> labelNumberOfPath(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    char value[8];
    // A value longer than the buffer fails with ERANGE and so ends as nothing, not as a cut-off
    // number.
    const ssize_t n = ::getxattr(native.constData(), kLabelAttributeName, value, sizeof value);
    if (n < 0) {
        if (errno == ENODATA || errno == ENOTSUP) return 0;
        return std::nullopt;
    }
    // Exactly one digit, without a terminating zero: the byte '5' gives 5.
    if (n == 1 && value[0] >= '0' && value[0] <= '7') return value[0] - '0';
    return std::nullopt;
}

DataModel::DataModel() = default;
DataModel::~DataModel() = default;

// ---------------------------------------------------------------- making

std::unique_ptr<DataModel> DataModel::defaultModelForType(const QString& type) {
    auto model = std::make_unique<DataModel>();
    // Set first, so that the model has a valid size when the remembered one is refused below.
    model->setWindowSize(defaultWindowSize());
    model->setFileType(type);

    const bool note = type == kRTFDocumentType || type == kRTFDDocumentType;
    const QString sizeKey = note ? key(Settings::DataModelWindowSizeRTFDocumentType)
                                 : key(Settings::DataModelWindowSize);
    const Size remembered = platform::sizeFromString(settings::store().stringForKey(sizeKey));
    const double w = remembered.width, h = remembered.height;
    // A remembered side may fall up to 10 points short of the minimum, as setWindowSize() widens
    // it again. Smaller or larger sizes are dropped and the default stays.
    if (!std::isnan(w) && !std::isnan(h) && w <= kMaximumSide && h <= kMaximumSide && w + 10 >= minimumWidth() &&
        h + 10 >= minimumHeight())
        model->setWindowSize(remembered);

    model->setDetached(false);
    model->setExpanded(false);
    model->setHeaderPosition({0, 0});
    // The middle of the bottom edge: y is exactly 0, and x is neither 0 nor 1.
    model->setLocation({0.5, 0});
    model->setScreenIndex(0);
    model->setTheme(ThemeManager::sharedManager()->defaultCharacterTheme());

    const QString sortKey = settings::store().stringForKey(key(Settings::KXSortKey));
    if (!sortKey.isNull()) model->setSortKey(sortKey);
    // The folder stack and sort order setters also store what they are given, so the values just
    // read are written back to the settings.
    model->setFolderStackType(settings::integerValue(key(Settings::KXFolderStackType)));
    model->setAscending(settings::boolValue(key(Settings::KXSortInAscending)));
    return model;
}

// Text and theme are duplicated by their setters, so the copy shares neither with this model. The
// bookmark, the vertical flag and the sort and folder stack settings are not carried over; a
// caller that needs them has to set them.
std::unique_ptr<DataModel> DataModel::copy() const {
    auto c = std::make_unique<DataModel>();
    c->setWindowSize(windowSize_);
    c->setDetached(detached_);
    c->setExpanded(expanded_);
    c->setHeaderPosition(headerPosition_);
    c->setLocation(location_);
    c->setScreenIndex(screenIndex_);
    // Runs a pending text loader of this model first, so the copy gets the text itself and not the
    // loader.
    c->setAttributedString(attributedString());
    c->setTheme(theme_.get());
    c->setFileType(fileType_);
    return c;
}

// ---------------------------------------------------------------- setters

void DataModel::setWindowSize(Size size) {
    // One bad side replaces the whole size, not just that side.
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) size = defaultWindowSize();
    double w = std::min(size.width, kMaximumSide);
    double h = std::min(size.height, kMaximumSide);
    const EdgeInsets inset = windowContentInset();
    // Raised after the cut to the maximum, so the minimum wins if they ever conflict. It applies
    // to the content: with insets of 10 on both sides and a minimum of 200, a width of 190 becomes
    // 220.
    if (w - inset.left - inset.right < minimumWidth()) w = inset.left + minimumWidth() + inset.right;
    if (h - inset.top - inset.bottom < minimumHeight()) h = inset.top + minimumHeight() + inset.bottom;
    // Rounded up so that the content does not fall below its minimum. Going through single
    // precision drops tiny excesses first: 300.00000001 stays 300, while 300.2 becomes 301.
    windowSize_ = {double(std::ceil(static_cast<float>(w))), double(std::ceil(static_cast<float>(h)))};
    emit windowSizeChanged();
}

// Loads the text at the first question. The model keeps ownership, the result may be null, and the
// pointer lasts until the text is next replaced.
QTextDocument* DataModel::attributedString() const {
    if (textLoader_) {
        // Dropped before it runs: the loader itself sets the text, and any
        // question asked meanwhile gets the text as it is.
        const std::function<void()> loader = std::exchange(textLoader_, nullptr);
        loader();
    }
    return attributedString_.get();
}

void DataModel::setAttributedString(const QTextDocument* text) {
    // A loader still waiting would otherwise overwrite this text at the next call of
    // attributedString().
    textLoader_ = nullptr;
    attributedString_.reset(text ? text->clone() : nullptr);
    static std::atomic<quint64> lastGeneration{0};
    // The counter is shared by all models, so a generation number stands for one setting of one
    // model's text and is not given to another.
    textGeneration_ = ++lastGeneration;
}

// The model owns a copy, so changes to its identifier, title or user info do not reach the theme
// passed in.
void DataModel::setTheme(const Theme* theme) { theme_ = theme ? theme->copy() : nullptr; }

// The sort key is also the default that defaultModelForType() gives to new models, so setting it
// on one model changes what later ones start with. A null key removes the stored default.
void DataModel::setSortKey(const QString& sortKey) {
    sortKey_ = sortKey;
    if (sortKey.isNull()) settings::store().removeObject(key(Settings::KXSortKey));
    else settings::store().setObject(sortKey, key(Settings::KXSortKey));
}

void DataModel::setAscending(bool ascending) {
    ascending_ = ascending;
    settings::store().setBool(ascending, key(Settings::KXSortInAscending));
}

void DataModel::setFolderStackType(qint64 type) {
    folderStackType_ = type;
    settings::store().setInteger(type, key(Settings::KXFolderStackType));
}

// ---------------------------------------------------------------- bookmark

void DataModel::setFolderURL(const QUrl& url) {
    // An empty URL clears the bookmark without a log line, unlike one that cannot be bookmarked.
    if (url.isEmpty()) {
        bookmarkData_.clear();
        return;
    }
    QString error;
    QByteArray record;
    if (url.isLocalFile()) record = Bookmark::create(url.toLocalFile(), &error);
    else error = QStringLiteral("%1 is not a local file").arg(url.toString());
    if (record.isEmpty()) platform::logLine(QStringLiteral("error %1").arg(error));
    // A failed attempt also replaces the earlier bookmark, so the model does not go on pointing to
    // the previous folder.
    bookmarkData_ = record;
}

// A stale bookmark is logged but its path is still returned, so callers must check for themselves
// that something exists there.
QUrl DataModel::folderURL() const {
    if (bookmarkData_.isEmpty()) return {};
    std::optional<Bookmark::Resolution> resolved = Bookmark::resolve(bookmarkData_);
    if (resolved && bookmarkIsStale(*resolved, fileType_)) platform::logLine(QStringLiteral("** stale **"));
    if (!resolved) {
        platform::logLine(QStringLiteral("*** failed to resolve bookmark %1. Try agian **").arg(bookmarkData_.size()));
        // A second attempt with the same record. A malformed record fails again, while a key file
        // that could not be read for a moment may now be readable.
        resolved = Bookmark::resolve(bookmarkData_);
        if (!resolved) {
            platform::logLine(QStringLiteral("** still nill **"));
            return {};
        }
    }
    return QUrl::fromLocalFile(resolved->path);
}

QImage DataModel::unknownIcon() { return UIImage::imageNamed(QStringLiteral("UnknownIcon")).image(); }

void DataModel::updateThemeUserInfo() {
    QVariantMap info;
    const QUrl url = folderURL();
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    // A stale bookmark still yields a path, so existence is tested here before an icon is looked
    // up.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const QImage icon = workspaceIconForPath(path);
        if (!icon.isNull()) info.insert(kThemeIconKey, icon);
        // A file without a label gets an entry of 0; the entry is left out when the label could
        // not be read.
        if (const std::optional<int> label = labelNumberOfPath(path)) info.insert(kThemeLabelColorKey, *label);
    } else {
        // Used both without a bookmark and when its path has vanished; no label is given then.
        info.insert(kThemeIconKey, unknownIcon());
    }
    if (theme_) theme_->setUserInfo(info);
}

// ---------------------------------------------------------------- stored form

QVariantMap DataModel::dictionaryRepresentation() const {
    using namespace DataModelJSON;
    QVariantMap d;
    // Derived from the location. loadFromDictionary() reads it back only for records of the older
    // layout, and otherwise lets the location decide.
    d.insert(QStringLiteral("anchor"), qint64(anchor()));
    d.insert(QStringLiteral("windowWidth"), wholeNumber(windowSize_.width));
    d.insert(QStringLiteral("windowHeight"), wholeNumber(windowSize_.height));
    d.insert(QStringLiteral("detached"), detached_);
    d.insert(QStringLiteral("expanded"), expanded_);
    d.insert(QStringLiteral("vertical"), vertical_);
    // Not simply the rounded centre, but whole numbers chosen so that the tab comes back where it
    // was shown.
    const Point position = storedHeaderPosition();
    d.insert(QStringLiteral("headerPositionX"), position.x);
    d.insert(QStringLiteral("headerPositionY"), position.y);
    d.insert(QStringLiteral("locationX"), locationText(location_.x));
    d.insert(QStringLiteral("locationY"), locationText(location_.y));
    if (!bookmarkData_.isEmpty())
        d.insert(QStringLiteral("bookmarkData"), QString::fromLatin1(base64WithLineBreaks(bookmarkData_)));
    if (!sortKey_.isNull()) d.insert(QStringLiteral("sortKey"), sortKey_);
    d.insert(QStringLiteral("folderStackType"), folderStackType_);
    d.insert(QStringLiteral("ascending"), ascending_);
    // Indexes beyond the signed range (a stored -1 reads as one) are written as
    // the largest signed one, which the reader takes back unchanged; either is
    // past every screen list.
    d.insert(QStringLiteral("screenIndex"),
             qint64(std::min<quint64>(screenIndex_, quint64(std::numeric_limits<qint64>::max()))));
    if (theme_) {
        // Null when the manager has no key for the theme. The member is then left out, and loading
        // such a record leaves the theme untouched.
        const QString themeKey = ThemeManager::sharedManager()->keyForTheme(theme_.get());
        if (!themeKey.isNull()) d.insert(QStringLiteral("themeKey"), themeKey);
        if (!theme_->identifier().isEmpty()) d.insert(QStringLiteral("themeID"), theme_->identifier());
    }
    return d;
}

QByteArray DataModel::jsonData() const {
    return DataModelJSON::write(dictionaryRepresentation()).value_or(QByteArray());
}

void DataModel::loadFromJsonString(const QString& text) {
    // Text that is not a JSON object leaves the model as it was.
    const std::optional<QVariantMap> record = DataModelJSON::parseObject(text.toUtf8());
    if (record) loadFromDictionary(*record);
}

void DataModel::loadFromDictionary(const QVariantMap& record) {
    using namespace DataModelJSON;
    const auto member = [&record](const char* name) { return record.value(QLatin1String(name)); };
    // Numbers that are not finite never enter the model; a record that held
    // one is written again in its mended form at the next save.
    bool mended = false;
    const auto finiteOrZero = [&mended](double v) {
        if (std::isfinite(v)) return v;
        mended = true;
        return 0.0;
    };
    // Finite values pass unchanged, since an exact 0 or 1 names the edge and clamping would lose
    // it. Positive infinity becomes 0.999, negative infinity and NaN 0.001.
    const auto finiteFraction = [&mended](double v) {
        if (std::isfinite(v)) return v;
        mended = true;
        return clampFraction(v);
    };

    const Size storedSize{floatValue(member("windowWidth")), floatValue(member("windowHeight"))};
    // setWindowSize() replaces such a size without reporting it, so it has to be noticed here.
    if (!std::isfinite(storedSize.width) || !std::isfinite(storedSize.height)) mended = true;
    setWindowSize(storedSize);
    setDetached(boolValue(member("detached")));
    // The stored "expanded" is not consulted: a floating note comes back open and a docked one
    // closed.
    setExpanded(detached_);
    setVertical(boolValue(member("vertical")));
    setHeaderPosition(
        {finiteOrZero(floatValue(member("headerPositionX"))), finiteOrZero(floatValue(member("headerPositionY")))});
    setLocation({finiteFraction(floatValue(member("locationX"))), finiteFraction(floatValue(member("locationY")))});
    // A stored -1 turns into the largest unsigned value, which is past every list, so screen()
    // answers with the first screen.
    setScreenIndex(quint64(integerValue(member("screenIndex"))));
    setBookmarkData(hasStringMember(record, QStringLiteral("bookmarkData"))
                        ? base64Decode(stringMember(record, QStringLiteral("bookmarkData")))
                        : QByteArray());
    // This and the next two setters also write the shared settings; a record without a sort key
    // removes the stored one.
    setSortKey(stringMember(record, QStringLiteral("sortKey")));
    setFolderStackType(integerValue(member("folderStackType")));
    setAscending(boolValue(member("ascending")));

    // Theme: the stored key chooses the kind of tab, the identifier its character.
    if (hasStringMember(record, QStringLiteral("themeKey"))) {
        QString themeKey = stringMember(record, QStringLiteral("themeKey"));
        const bool mini = settings::boolValue(key(Settings::KXMiniQVR));
        // The current setting decides between the normal and the small variant, whichever the
        // record was saved with.
        if (themeKey == QLatin1String("minikxqvr") && !mini) themeKey = QStringLiteral("kxqvr");
        if (themeKey == QLatin1String("kxqvr") && mini) themeKey = QStringLiteral("minikxqvr");
        setTheme(ThemeManager::sharedManager()->themeForKey(themeKey));
        if (hasStringMember(record, QStringLiteral("themeID")))
            theme_->setIdentifier(stringMember(record, QStringLiteral("themeID")));
        // Needs the bookmark set above, since the title comes from the path it resolves to.
        const QUrl url = folderURL();
        QString title;
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            title = QFileInfo(path).fileName();
            // The root folder has no file name, so its path "/" serves as the title.
            if (title.isEmpty()) title = path;
        }
        theme_->setTitle(title);
        // Without a bookmark this would give the tab the unknown icon, so it is skipped.
        if (!bookmarkData_.isEmpty()) updateThemeUserInfo();
    }

    // Older layout: the tab origin and the size as text.
    if (hasStringMember(record, QStringLiteral("headerOrigin"))) {
        const Point origin = platform::pointFromString(stringMember(record, QStringLiteral("headerOrigin")));
        setHeaderPosition(origin);
        const QVector<ScreenInfo> screens = platform::Screens::instance().screens();
        // The first screen that contains the old origin is taken, or the first of the list when
        // none does.
        qsizetype index = -1;
        for (qsizetype i = 0; i < screens.size() && index < 0; ++i)
            if (screens[i].frame.contains(origin)) index = i;
        if (index < 0 && !screens.isEmpty()) index = 0;
        if (index >= 0) {
            // Turns the absolute origin into a fraction along the stored edge; anchor() cannot
            // supply that edge, as it would read the location set above.
            setNearestLocationTo(origin, screens[index], static_cast<EdgeAnchor>(integerValue(member("anchor"))));
            setScreenIndex(quint64(index));
        }
        setWindowSize(platform::sizeFromString(stringMember(record, QStringLiteral("windowSize"))));
        // dictionaryRepresentation() writes no "headerOrigin", so the next save brings the record
        // into the current layout.
        setDirty(true);
    }

    // Stored coordinates stay inside what the screens can show, so that no
    // far-off number reaches the window frames. A fraction beyond the ends of
    // its edge counts as on no edge; a floating tab centre outside every
    // screen docks the note again at its edge.
    const EdgeAnchor stored = anchor();
    // Written as negated range tests so that a NaN would count as beyond the ends too. A location
    // of (0, 1.3) is on the left edge by its x but beyond the edge's end by its y.
    const bool beyondEnds = (stored == EdgeAnchorLeft || stored == EdgeAnchorRight)
                                ? !(location_.y >= 0 && location_.y <= 1)
                                : (stored == EdgeAnchorBottom || stored == EdgeAnchorTop) &&
                                      !(location_.x >= 0 && location_.x <= 1);
    if (stored == EdgeAnchorNotFound || beyondEnds) {
        placeLocationOnNearestEdge();
        mended = true;
    }
    // With no screens there is nothing to measure against, and the position is left alone.
    if (const std::optional<Rect> all = screensUnion()) {
        const bool outside = !(headerPosition_.x >= all->minX() && headerPosition_.x <= all->maxX() &&
                               headerPosition_.y >= all->minY() && headerPosition_.y <= all->maxY());
        // Docked before the position is pulled in below, so the note returns to its edge instead
        // of floating at the rim of the screens.
        if (outside && detached_) {
            setDetached(false);
            setExpanded(false);
            mended = true;
        }
        // A closed tab does not use it until it opens; kept inside quietly.
        if (outside)
            setHeaderPosition({std::clamp(headerPosition_.x, all->minX(), all->maxX()),
                               std::clamp(headerPosition_.y, all->minY(), all->maxY())});
    }
    if (mended) setDirty(true);
}

// The bounding box of all screens. With screens of different heights it also covers gaps that no
// screen shows, so a point inside it need not be visible.
std::optional<Rect> DataModel::screensUnion() {
    const QVector<ScreenInfo> screens = platform::Screens::instance().screens();
    if (screens.isEmpty()) return std::nullopt;
    Rect all = screens.front().frame;
    for (const ScreenInfo& s : screens) all = all.united(s.frame);
    return all;
}

void DataModel::placeLocationOnNearestEdge() {
    const std::optional<ScreenInfo> s = screen();
    Rect ef = edgyFrameOf(s);
    // With an empty frame a side of 1 stands in, and the distances are then compared as plain
    // fractions.
    const double w = ef.width() > 0 ? ef.width() : 1;
    const double h = ef.height() > 0 ? ef.height() : 1;
    // Signed distances to the four edges: negative beyond an edge.
    const struct {
        EdgeAnchor anchor;
        double distance;
    } candidates[4] = {
        {EdgeAnchorBottom, location_.y * h},
        {EdgeAnchorTop, (1 - location_.y) * h},
        {EdgeAnchorLeft, location_.x * w},
        {EdgeAnchorRight, (1 - location_.x) * w},
    };
    EdgeAnchor nearest = candidates[0].anchor;
    double best = candidates[0].distance;
    // The strict comparison gives ties to the earlier candidate. For (0, 1.3) the distances are
    // 1.3h to the bottom, -0.3h to the top, 0 to the left and w to the right, so the top wins.
    for (const auto& c : candidates)
        if (c.distance < best) {
            best = c.distance;
            nearest = c.anchor;
        }
    // setNearestLocationTo() divides by the frame's sides, which are zero without a screen.
    if (!s) {
        // No screen to measure against: place the fraction directly.
        location_ = IsTopOrBottomAnchor(nearest)
                        ? Point{clampFraction(location_.x), nearest == EdgeAnchorTop ? 1.0 : 0.0}
                        : Point{nearest == EdgeAnchorRight ? 1.0 : 0.0, clampFraction(location_.y)};
        return;
    }
    // Back from fractions to a point, because setNearestLocationTo() takes screen coordinates; it
    // also sets the screen index to the screen used here.
    const Point onScreen{ef.minX() + location_.x * ef.width(), ef.minY() + location_.y * ef.height()};
    setNearestLocationTo(onScreen, s, nearest);
}

// ---------------------------------------------------------------- geometry

EdgeAnchor DataModel::anchor() const {
    // Exact comparison works because the placing methods write a literal 0 or 1 for the edge. x is
    // tested before y, so the corner (0, 0) belongs to the left edge.
    if (location_.x == 0) return EdgeAnchorLeft;
    if (location_.x == 1) return EdgeAnchorRight;
    if (location_.y == 0) return EdgeAnchorBottom;
    if (location_.y == 1) return EdgeAnchorTop;
    return EdgeAnchorNotFound;
}

Size DataModel::contentSize() const {
    const EdgeInsets i = windowContentInset();
    return {windowSize_.width - i.left - i.right, windowSize_.height - i.top - i.bottom};
}

// One side gets 5 plus the header height and the opposite one 75; these two swap between facing
// edges. A header height of 20 gives 25 and 75.
EdgeInsets DataModel::windowContentInsetForAnimationWindow() const {
    const double hh = headerHeight();
    switch (anchor()) {
    case EdgeAnchorBottom: return {5 + hh, 25, 75, 25};
    case EdgeAnchorTop: return {75, 25, 5 + hh, 25};
    case EdgeAnchorLeft: return {25, 75, 25, 5 + hh};
    // Serves the right edge and also a location on no edge, where the header height is 0 and the
    // second inset is just 5.
    default: return {25, 5 + hh, 25, 75};
    }
}

// The tab's thickness measured away from the edge: its height at the bottom and top, its width at
// the sides. The range test relies on the four edges being consecutive in the enumeration, from
// bottom to right.
double DataModel::headerHeight() const {
    const EdgeAnchor a = anchor();
    if (!theme_ || a < EdgeAnchorBottom || a > EdgeAnchorRight) return 0;
    const Size s = theme_->sizeForAnchor(a);
    return IsTopOrBottomAnchor(a) ? s.height : s.width;
}

double DataModel::descender(EdgeAnchor a) const {
    if (!theme_) return 0;
    switch (a) {
    case EdgeAnchorBottom: return theme_->descenderForBottom();
    case EdgeAnchorTop: return theme_->descenderForTop();
    case EdgeAnchorLeft: return theme_->descenderForLeft();
    case EdgeAnchorRight: return theme_->descenderForRight();
    default: return 0;
    }
}

std::optional<ScreenInfo> DataModel::screen() const {
    const QVector<ScreenInfo> list = platform::Screens::instance().screens();
    if (list.isEmpty()) return std::nullopt;
    // An index past the list means the first screen. screenIndex_ itself is not changed, so the
    // tab returns to its own screen once that is connected again.
    return screenIndex_ < quint64(list.size()) ? list[qsizetype(screenIndex_)] : list.front();
}

// Moves a tab origin outward, past its edge, by the theme's descender.
void DataModel::shiftOutwardByDescender(EdgeAnchor a, double* x, double* y) const {
    switch (a) {
    // y grows upward, so outward is a smaller y at the bottom and a larger one at the top.
    case EdgeAnchorBottom: *y -= descender(a); break;
    case EdgeAnchorTop: *y += descender(a); break;
    case EdgeAnchorLeft: *x -= descender(a); break;
    case EdgeAnchorRight: *x += descender(a); break;
    default: break;
    }
}

// The origin is the lower left corner of the closed tab, centred by content size on its point of
// the edge. At the bottom point (500, 0), with content 300 wide and a descender of 4, it is (350,
// -4).
Point DataModel::headerOriginWhenCollapsed() const {
    const Rect ef = edgyFrameOf(screen());
    const Point p{ef.minX() + location_.x * ef.width(), ef.minY() + location_.y * ef.height()};
    const Size c = contentSize();
    const double hh = headerHeight();
    Point o = p;
    switch (anchor()) {
    case EdgeAnchorBottom: o = {p.x - c.width / 2, p.y - descender(EdgeAnchorBottom)}; break;
    // The tab hangs below this edge, so its thickness comes off: with the edge at 1000, a
    // thickness of 20 and a descender of 4, y is 984.
    case EdgeAnchorTop: o = {p.x - c.width / 2, p.y - hh + descender(EdgeAnchorTop)}; break;
    case EdgeAnchorLeft: o = {p.x - descender(EdgeAnchorLeft), p.y - c.height / 2}; break;
    case EdgeAnchorRight: o = {p.x - hh + descender(EdgeAnchorRight), p.y - c.height / 2}; break;
    default: break;
    }
    return {roundPoint(o.x), roundPoint(o.y)};
}

// An open tab spans the whole content side along its edge, whatever the length of the theme's
// picture.
Size DataModel::floatingHeaderSize() const {
    const Size c = contentSize();
    const double hh = headerHeight();
    return IsTopOrBottomAnchor(anchor()) ? Size{c.width, hh} : Size{hh, c.height};
}

Point DataModel::floatingHeaderOriginFromHeaderPosition() const { return originFromHeaderPosition(headerPosition_); }

// The position is the tab's centre. For (500, 400), a tab of 300 by 20 and a bottom descender of
// 4, the origin is (350, 386).
Point DataModel::originFromHeaderPosition(Point position) const {
    const Size t = floatingHeaderSize();
    double x = position.x - t.width / 2, y = position.y - t.height / 2;
    shiftOutwardByDescender(anchor(), &x, &y);
    return {roundPoint(x), roundPoint(y)};
}

Point DataModel::storedHeaderPosition() const {
    using DataModelJSON::wholeNumber;
    Point stored{wholeNumber(headerPosition_.x), wholeNumber(headerPosition_.y)};
    // The search for a better neighbour compares origins, which means nothing for numbers that are
    // not finite.
    if (!std::isfinite(headerPosition_.x) || !std::isfinite(headerPosition_.y)) return stored;
    // A centre half a point off the whole numbers (a tab of odd length) is
    // rounded one way here and its origin the same way again when it is read
    // back, a point off the place shown: the other whole neighbour is stored
    // when it alone leads back to the tab's origin.
    const Point shown = originFromHeaderPosition(headerPosition_);
    const Point back = originFromHeaderPosition(stored);
    if (back.x != shown.x) {
        // Steps to the whole number on the other side of the true centre. A tab 301 wide centred
        // at 400.5 shows at 250; 401 would come back as 250.5, rounded to 251, while 400 gives
        // 249.5, rounded to 250, so 400 is stored.
        const Point other{stored.x + (stored.x > headerPosition_.x ? -1 : 1), stored.y};
        if (originFromHeaderPosition(other).x == shown.x) stored.x = other.x;
    }
    if (back.y != shown.y) {
        const Point other{stored.x, stored.y + (stored.y > headerPosition_.y ? -1 : 1)};
        if (originFromHeaderPosition(other).y == shown.y) stored.y = other.y;
    }
    return stored;
}

Point DataModel::headerOrigin() const {
    // An open tab follows headerPosition_ even while docked; a closed one follows its fraction
    // along the edge.
    return detached_ || expanded_ ? floatingHeaderOriginFromHeaderPosition() : headerOriginWhenCollapsed();
}

Point DataModel::headerPositionFromHeaderOrigin(Point origin) const {
    // The inverse of floatingHeaderOriginFromHeaderPosition (without its rounding).
    const Size t = floatingHeaderSize();
    // Started from zero, the shift gives the descender offset alone, to be taken off again: the
    // origin (350, 386) of a 300 by 20 bottom tab with a descender of 4 leads back to (500, 400).
    double dx = 0, dy = 0;
    shiftOutwardByDescender(anchor(), &dx, &dy);
    return {origin.x + t.width / 2 - dx, origin.y + t.height / 2 - dy};
}

// Where the tab goes when a docked note opens: away from the edge by the content's size, and moved
// along the edge if the content would come within 10 points of the frame's ends. The result is not
// rounded.
Point DataModel::expandedHeaderOrigin() {
    const std::optional<ScreenInfo> s = screen();
    Rect ef = edgyFrameOf(s);
    // A frame that reaches the top of the screen keeps the top panel's strip free.
    if (s && ef == s->frame) ef.size.height -= RimletExtension::menuBarHeight(*s);
    const Point hoc = headerOriginWhenCollapsed();
    const Size c = contentSize();
    const EdgeAnchor a = anchor();
    double x = 0, y = 0;
    bool adjusted = false;
    switch (a) {
    case EdgeAnchorBottom:
    case EdgeAnchorTop:
        // In a frame from 0 to 1000, content 300 wide with a closed origin at 850 moves to 690.
        // The far end is applied last, so content too wide for the frame runs over at the low end.
        x = std::min(ef.maxX() - c.width - kEdgeMargin, std::max(hoc.x, ef.minX() + kEdgeMargin));
        // The closed origin already includes the descender, which is taken out here because the
        // shift at the end applies it again. With the edge at 0, a height of 200 and a descender
        // of 4: -4 + 200 + 4 = 200, then 196.
        y = a == EdgeAnchorBottom ? hoc.y + c.height + descender(a) : hoc.y - c.height - descender(a);
        adjusted = x != hoc.x;
        break;
    case EdgeAnchorLeft:
    case EdgeAnchorRight:
        y = std::min(ef.maxY() - c.height - kEdgeMargin, std::max(hoc.y, ef.minY() + kEdgeMargin));
        x = a == EdgeAnchorLeft ? hoc.x + c.width + descender(a) : hoc.x - c.width - descender(a);
        adjusted = y != hoc.y;
        break;
    default: break;
    }
    // Remembers whether the content had to move along the edge, which is why this method is not
    // const.
    expandedHeaderOriginAdjusted_ = adjusted;
    shiftOutwardByDescender(a, &x, &y);
    return {x, y};
}

// Starts from the present centre of the open tab instead of its docked place. The 10-point margins
// hold along the edge alone, and neither the top panel's strip nor the adjusted flag is touched.
Point DataModel::expandedHeaderOriginForShrinking() const {
    const Rect ef = edgyFrameOf(screen());
    const Size c = contentSize();
    const double hh = headerHeight();
    const EdgeAnchor a = anchor();
    double x, y;
    if (IsTopOrBottomAnchor(a)) {
        x = std::min(ef.maxX() - c.width - kEdgeMargin,
                     std::max(headerPosition_.x - c.width / 2, ef.minX() + kEdgeMargin));
        y = headerPosition_.y - hh / 2;
    } else {
        x = headerPosition_.x - hh / 2;
        y = std::min(ef.maxY() - c.height - kEdgeMargin,
                     std::max(headerPosition_.y - c.height / 2, ef.minY() + kEdgeMargin));
    }
    shiftOutwardByDescender(a, &x, &y);
    return {x, y};
}

void DataModel::setNearestLocationTo(Point point, const std::optional<ScreenInfo>& screen, EdgeAnchor preferredAnchor) {
    const Rect ef = edgyFrameOf(screen);
    // The coordinate along the edge becomes a clamped fraction, the other an exact 0 or 1 for
    // anchor() to recognise. On a frame from 0 to 1000, x = 250 at the bottom gives (0.25, 0), and
    // x = 1200 gives 0.999. The frame must not be empty.
    if (IsTopOrBottomAnchor(preferredAnchor))
        location_ = {clampFraction((point.x - ef.minX()) / ef.width()), preferredAnchor == EdgeAnchorTop ? 1.0 : 0.0};
    else
        location_ = {preferredAnchor == EdgeAnchorRight ? 1.0 : 0.0,
                     clampFraction((point.y - ef.minY()) / ef.height())};
    const qsizetype index = screen ? RimletExtension::indexOfScreen(*screen) : -1;
    // A screen that is absent or not in the list gives -1, which becomes the first screen.
    screenIndex_ = index < 0 ? 0 : quint64(index);
}

double DataModel::tabLengthAlongEdge() const {
    const EdgeAnchor a = anchor();
    if (a < EdgeAnchorBottom || a > EdgeAnchorRight) return 0;
    const bool horizontal = IsTopOrBottomAnchor(a);
    const Size c = contentSize();
    const double content = horizontal ? c.width : c.height;
    if (!theme_) return content;
    const Size picture = theme_->sizeForAnchor(a);
    // The picture may be longer than the content, and the tab is then cut to the content's length.
    return std::min(horizontal ? picture.width : picture.height, content);
}

// Looks for the nearest place on the same edge where this tab overlaps no docked tab in the list,
// first on its own screen and then on the others. True means that it moved; false means that it
// was free already, is not docked, or found no room, and then nothing has changed.
bool DataModel::moveToFreePlace(const QList<const DataModel*>& shown) {
    const EdgeAnchor a = anchor();
    if (detached_ || a < EdgeAnchorBottom || a > EdgeAnchorRight) return false;
    const QVector<ScreenInfo> screens = platform::Screens::instance().screens();
    if (screens.isEmpty()) return false;
    const bool horizontal = IsTopOrBottomAnchor(a);
    const double own = tabLengthAlongEdge();
    const double fraction = horizontal ? location_.x : location_.y;
    const qsizetype first = screenIndex_ < quint64(screens.size()) ? qsizetype(screenIndex_) : 0;
    for (qsizetype step = 0; step < screens.size(); ++step) {
        // Wraps around the list: with three screens and a start at 1, the order is 1, 2, 0.
        const qsizetype index = (first + step) % screens.size();
        const Rect ef = RimletExtension::edgyFrame(screens[index]);
        const double start = horizontal ? ef.minX() : ef.minY();
        const double length = horizontal ? ef.width() : ef.height();
        // Passes over an empty or NaN length, which would spoil the division at the end.
        if (!(length > 0)) continue;
        // Centres this tab may not take: within half of both tabs of another's.
        QVector<std::pair<double, double>> taken;
        for (const DataModel* other : shown) {
            // Floating tabs and tabs on other edges take no room on this one.
            if (!other || other == this || other->isDetached() || other->anchor() != a) continue;
            // Its screen, as screen() finds it (an index past the list is the first screen).
            const qsizetype otherIndex = other->screenIndex_ < quint64(screens.size()) ? qsizetype(other->screenIndex_)
                                                                                       : 0;
            if (otherIndex != index) continue;
            const double centre = start + (horizontal ? other->location_.x : other->location_.y) * length;
            // Centres nearer than half of both lengths overlap: for tabs of 100 and 60 points,
            // that is less than 80 apart.
            const double half = (other->tabLengthAlongEdge() + own) / 2;
            taken.append({centre - half, centre + half});
        }
        // The whole tab stays on the edge.
        const double low = start + std::max(own / 2, 0.001 * length);
        // A tab of 100 on an edge of 1000 may have its centre from 50 to 950. The 0.001 and 0.999
        // bounds match clampFraction(), so the final clamp does not push a very short tab out of
        // the place found.
        const double high = start + std::min(length - own / 2, 0.999 * length);
        // The tab is longer than this edge, so the next screen is tried.
        if (low > high) continue;
        auto isFree = [&](double centre) {
            if (centre < low || centre > high) return false;
            for (const auto& [from, to] : taken)
                if (centre > from && centre < to) return false;
            return true;
        };
        const double wanted = start + fraction * length;
        // Staying put is an answer on the tab's own screen only; on another one the same fraction
        // is merely the place wished for.
        if (step == 0 && isFree(wanted)) return false;
        std::optional<double> best;
        auto consider = [&](double centre) {
            if (isFree(centre) && (!best || std::abs(centre - wanted) < std::abs(*best - wanted))) best = centre;
        };
        // The nearest free centre is either the wished one, brought within the limits, or an end
        // of a taken interval, so no others need testing. Wished at 500 with 420 to 580 taken,
        // both ends are 80 away and the first, 420, is kept.
        consider(std::clamp(wanted, low, high));
        for (const auto& [from, to] : taken) {
            consider(from);
            consider(to);
        }
        if (!best) continue;
        const double placed = clampFraction((*best - start) / length);
        // The coordinate that names the edge is kept, so the anchor does not change with the move.
        location_ = horizontal ? Point{placed, location_.y} : Point{location_.x, placed};
        screenIndex_ = quint64(index);
        return true;
    }
    return false;
}
