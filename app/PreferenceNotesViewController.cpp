/*
 * Builds a page for note settings and carries out its folder changes. Sliders and the font well
 * write to the settings as they move, and the tab size is also passed to the document controller
 * when there is one. Both ways of choosing a folder open a non-blocking dialog held in openPanel_,
 * whose result arrives in a slot that hands the path to the controller. The path field is then
 * filled from the controller again, so it shows the folder in use and not the one asked for. The
 * phone-sync window is built on first use and kept.
 */
#include "app/PreferenceNotesViewController.h"

#include "app/FontWell.h"
#include "app/PaneControls.h"
#include "app/PreferenceController.h"
#include "app/PreferencePaneHooks.h"
#include "settings/Settings.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/ThemeManager.h"
#include "windowstate/RimletExtension.h"
#include "framework/CGColorAdditions.h"
#include "notes/KXDocumentController.h"
#include "platform/FileManager.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Tab size: tenths of a percent; click delay: tenths of a second up to 2 s.
constexpr double kHeaderSizeSteps = 10.0;
constexpr double kClickDelaySteps = 10.0;
// Counted in slider steps, not seconds: 20 / 10.0 gives the longest delay of 2.0.
constexpr int kClickDelayMaximum = 20;

using pane::key;

// Only "Tesk! Notes" can be selected; other folders can still be opened.
class SyncFolderFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The name must match exactly, including case. The enabled flag is kept, which is what lets
    // the user walk through other folders to reach the right one.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
        if (index.data(Qt::DisplayRole).toString() != PreferenceNotesViewController::syncFolderName())
            f &= ~Qt::ItemIsSelectable;
        return f;
    }
};

// The phone-sync dialog: confirms only "Tesk! Notes" or a folder inside it.
class SyncFolderDialog final : public QFileDialog {
public:
    // A proxy model works only in Qt's own dialog, so the native one is switched off first. The
    // filter has the dialog as its parent and is freed with it.
    SyncFolderDialog() {
        setOption(QFileDialog::DontUseNativeDialog);
        setProxyModel(new SyncFolderFilter(this));
    }
    // Checks the path itself and not the selection flags, so a name typed into the dialog is
    // tested too. On a refusal the base accept() is not called: the dialog stays open and no
    // fileSelected is sent.
    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty() || !PreferenceNotesViewController::isWithinSyncFolder(chosen.first())) return;
        QFileDialog::accept();
    }
};

// Gives both folder dialogs the same setup. The dialog must come from new, because it deletes
// itself when closed.
QFileDialog* folderDialog(QFileDialog* dialog, QWidget* sheetOn, const QString& start) {
    // setParent() replaces the window flags, so Qt::Dialog is passed to keep it a separate window
    // and not a child drawn inside the parent.
    dialog->setParent(sheetOn, Qt::Dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(start);
    // Blocks the window it belongs to and not the whole program.
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

} // namespace

PreferenceNotesViewController::PreferenceNotesViewController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(8);

    auto* title = pane::label(tr_(QStringLiteral("You can create notes on the screen edge")), this);
    layout->addWidget(title);
    // Ticked: clicks at the edges make notes.
    layout->addWidget(pane::boundCheckBox(tr_(QStringLiteral("NotesEnabled")), Settings::KXDisableNotes, this, true));

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    // A row's label uses the number as it stands and the row's last widget advances it, so both
    // land on the same row. A new row has to keep to this.
    int row = 0;

    // Tab size, between its two swatches.
    grid->addWidget(pane::label(tr_(QStringLiteral("headerSizeLabel")), this), row, 0);
    auto* sizes = new QHBoxLayout;
    auto* small = new QLabel(this);
    small->setPixmap(QPixmap(swatchSmallPath()));
    auto* large = new QLabel(this);
    large->setPixmap(QPixmap(swatchLargePath()));
    headerSizeSlider_ = new QSlider(Qt::Horizontal, this);
    headerSizeSlider_->setObjectName(key(Settings::HeaderWindowSize));
    // The slider counts tenths, so 0 to 100 percent becomes 0 to 1000.
    headerSizeSlider_->setRange(0, int(100 * kHeaderSizeSteps));
    // Set before the signal is connected, so showing the size does not store it again. A size of
    // 42.5 gives position 425; rounding keeps a product just below a whole number from losing a
    // step.
    headerSizeSlider_->setValue(int(std::lround(headerSize() * kHeaderSizeSteps)));
    connect(headerSizeSlider_, &QSlider::valueChanged, this,
            [this](int value) { setHeaderSize(value / kHeaderSizeSteps); });
    sizes->addWidget(small);
    sizes->addWidget(headerSizeSlider_, 1);
    sizes->addWidget(large);
    grid->addLayout(sizes, row++, 1);

    // Click delay.
    grid->addWidget(pane::label(tr_(QStringLiteral("clickDelayLabel")), this), row, 0);
    auto* delays = new QHBoxLayout;
    clickDelaySlider_ = new QSlider(Qt::Horizontal, this);
    clickDelaySlider_->setObjectName(key(Settings::KXClickDelay));
    clickDelaySlider_->setRange(0, kClickDelayMaximum);
    // A stored 0.7 gives position 7. The slider limits itself to its range, so a stored 3.0 shows
    // as 20, and the setting keeps 3.0 until the slider is moved.
    clickDelaySlider_->setValue(int(std::lround(clickDelay() * kClickDelaySteps)));
    connect(clickDelaySlider_, &QSlider::valueChanged, this,
            [this](int value) { setClickDelay(value / kClickDelaySteps); });
    // Created after the slider is connected, which is why setClickDelay() checks that the label
    // exists.
    clickDelayLabel_ = new QLabel(clickDelayString(), this);
    clickDelayLabel_->setMinimumWidth(52);
    delays->addWidget(clickDelaySlider_, 1);
    delays->addWidget(clickDelayLabel_);
    grid->addLayout(delays, row++, 1);
    grid->addWidget(pane::label(tr_(QStringLiteral("clickDelayDescriptionLabel")), this, true), row++, 1);

    // Default font and colour.
    grid->addWidget(pane::label(tr_(QStringLiteral("defaultFontLabel")), this), row, 0);
    fontWell_ = new FontWell(this);
    fontWell_->setObjectName(QStringLiteral("fontWell"));
    PreferenceController* prefs = PreferenceController::sharedPreferenceController();
    // Without a default font the well keeps the font it was created with.
    if (const std::optional<QFont> font = prefs->defaultFont()) fontWell_->setWellFont(*font);
    fontWell_->setColor(prefs->defaultTextColor());
    // Attached after the font and colour are filled in, so showing the defaults does not save them
    // as a choice.
    fontWell_->fontWellDidChange = [this](FontWell* well) { fontWellDidChange(well); };
    grid->addWidget(fontWell_, row++, 1, Qt::AlignLeft);

    // The documents folder.
    grid->addWidget(pane::label(tr_(QStringLiteral("documentFolderLocationLabel")), this), row, 0);
    documentsFolderPathField_ = new QLineEdit(this);
    // The path can be selected and copied but not typed; it changes only through the buttons below
    // and the phone sync.
    documentsFolderPathField_->setReadOnly(true);
    grid->addWidget(documentsFolderPathField_, row++, 1);
    auto* folderButtons = new QHBoxLayout;
    auto* change = new QPushButton(tr_(QStringLiteral("changeButtonTitle")), this);
    auto* reset = new QPushButton(tr_(QStringLiteral("resetButtonTitle")), this);
    auto* open = new QPushButton(tr_(QStringLiteral("openButtonTitle")), this);
    change->setObjectName(QStringLiteral("changeDocumentsFolderPath"));
    reset->setObjectName(QStringLiteral("resetDocumentsFolderPath"));
    open->setObjectName(QStringLiteral("openInFinder"));
    connect(change, &QPushButton::clicked, this, &PreferenceNotesViewController::changeDocumentsFolderPath);
    connect(reset, &QPushButton::clicked, this, &PreferenceNotesViewController::resetDocumentsFolderPath);
    connect(open, &QPushButton::clicked, this, &PreferenceNotesViewController::openInFinder);
    folderButtons->addWidget(change);
    folderButtons->addWidget(reset);
    folderButtons->addWidget(open);
    folderButtons->addStretch(1);
    grid->addLayout(folderButtons, row++, 1);
    grid->addWidget(pane::label(tr_(QStringLiteral("documentFolderDescriptionLabel")), this, true), row++, 1);

    // The theme manager, with the icon of the first collection.
    auto* themes = new QHBoxLayout;
    auto* themeIcon = new QLabel(this);
    // Without a theme manager, a theme or an image, the label stays empty and the rest of the row
    // is still built.
    if (ThemeManager* manager = ThemeManager::sharedManager()) {
        const QList<CharacterThemeEntry*> entries = manager->allCharacterThemes();
        if (!entries.isEmpty()) {
            const QImage icon = manager->representedImageForCharacterThemeKey(entries.first()->key());
            if (!icon.isNull())
                themeIcon->setPixmap(
                    QPixmap::fromImage(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    }
    auto* manage = new QPushButton(tr_(QStringLiteral("manageThemeButtonTitle")), this);
    manage->setObjectName(QStringLiteral("openThemeManagerWindow"));
    connect(manage, &QPushButton::clicked, this, &PreferenceNotesViewController::openThemeManagerWindow);
    themes->addWidget(themeIcon);
    themes->addWidget(pane::label(tr_(QStringLiteral("manageThemeLabel")), this), 1);
    themes->addWidget(manage);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(themes);

    // Phone sync.
    auto* sync = new QPushButton(tr_(QStringLiteral("Do you want to sync notes with your iPhone?")), this);
    sync->setObjectName(QStringLiteral("openMigratingWindow"));
    sync->setFlat(true);
    connect(sync, &QPushButton::clicked, this, &PreferenceNotesViewController::openMigratingWindow);
    layout->addWidget(sync, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // Comes last because it writes into documentsFolderPathField_, which must exist by then.
    showDocumentsFolder();
}

PreferenceNotesViewController::~PreferenceNotesViewController() = default;

// ---------------------------------------------------------------- tab size and click delay

double PreferenceNotesViewController::headerSize() const {
    // The running controller's value comes first; the setting is the fallback and holds whole
    // percents only.
    if (KXDocumentController* controller = KXDocumentController::shared()) return controller->headerSize();
    return double(settings::integerValue(key(Settings::HeaderWindowSize)));
}

// Takes a percentage, limits it, stores it and passes it on to the running controller.
void PreferenceNotesViewController::setHeaderSize(double size) {
    // 150 becomes 100 and -3 becomes 0. NaN and both infinities become 0: std::clamp would let NaN
    // through, and converting that to an integer is undefined.
    size = std::clamp(std::isfinite(size) ? size : 0.0, 0.0, 100.0);
    // The setting keeps whole percents while the controller gets the full value: slider position
    // 425 stores 42 and sends 42.5.
    settings::setInteger(key(Settings::HeaderWindowSize), qint64(static_cast<unsigned int>(size)));
    if (KXDocumentController* controller = KXDocumentController::shared()) controller->setHeaderSize(size);
}

double PreferenceNotesViewController::clickDelay() const { return settings::floatValue(key(Settings::KXClickDelay)); }

// Does not limit its argument; the 0 to 2 second range comes from the slider.
void PreferenceNotesViewController::setClickDelay(double seconds) {
    settings::setFloat(key(Settings::KXClickDelay), seconds);
    // The text is made from the stored setting, so this has to follow the write.
    if (clickDelayLabel_) clickDelayLabel_->setText(clickDelayString());
}

QString PreferenceNotesViewController::clickDelayString() const {
    // The number goes where the table's text has "%.1f".
    QString text = tr_(QStringLiteral("%.1fsec"));
    // One decimal, with a point in every language: 0.7 gives "0.7" and 2 gives "2.0".
    const QString number = QString::number(clickDelay(), 'f', 1);
    // A translation without the placeholder still shows the number, placed in front: "sec" becomes
    // "0.7sec".
    if (!text.contains(QLatin1String("%.1f"))) return number + text;
    return text.replace(QLatin1String("%.1f"), number);
}

QString PreferenceNotesViewController::swatchSmallPath() {
    // Any scale above 1.0 takes the doubled image, so a factor of 1.25 does too.
    const bool doubled = RimletExtension::maximumScaleFactor() > 1.0;
    return platform::pathForResource(doubled ? QStringLiteral("images/PinSwatchSmall@2x")
                                             : QStringLiteral("images/PinSwatchSmall"),
                                     QStringLiteral("png"));
}

QString PreferenceNotesViewController::swatchLargePath() {
    // Uses the same test as swatchSmallPath(), so the two ends of the slider come in the same
    // resolution.
    const bool doubled = RimletExtension::maximumScaleFactor() > 1.0;
    return platform::pathForResource(doubled ? QStringLiteral("images/PinSwatchLarge@2x")
                                             : QStringLiteral("images/PinSwatchLarge"),
                                     QStringLiteral("png"));
}

// ---------------------------------------------------------------- default font

void PreferenceNotesViewController::fontWellDidChange(FontWell* well) {
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QFont font = well->wellFont();
    // The name is the family without spaces, with the style after a dash
    // ("DejaVuSans-BoldItalic"), as the default font is looked up again.
    QString name = font.family();
    name.remove(QLatin1Char(' '));
    // QFont::bold() is true for every weight above medium, so a demi-bold font is also named
    // "Bold".
    const QString style = QString(font.bold() ? QStringLiteral("Bold") : QString()) +
                          (font.italic() ? QStringLiteral("Italic") : QString());
    // A regular font gets no dash: "DejaVu Sans" becomes "DejaVuSans".
    if (!style.isEmpty()) name += QLatin1Char('-') + style;
    // The family is stored with its spaces, unlike the name in the next key.
    defaults.setObject(font.family(), key(Settings::KXDefaultFontFamilyName));
    defaults.setObject(name, key(Settings::KXDefaultFontName));
    // The fraction is cut off, not rounded: 12.5 points are stored as 12.
    defaults.setInteger(qint64(font.pointSizeF()), key(Settings::KXDefaultFontPointSize));
    // A colour once stored stays when the well has none.
    if (const std::optional<QColor> color = well->color())
        defaults.setObject(CGColorAdditions::hexadecimalValueOfAnNSColor(*color), key(Settings::KXDefaultFontColor));
    // Called once, after the font and colour keys have all been set.
    defaults.synchronize();
}

// ---------------------------------------------------------------- the documents folder

void PreferenceNotesViewController::showDocumentsFolder() {
    // Without a controller the default folder is shown, so the field is never left with an old
    // path.
    KXDocumentController* controller = KXDocumentController::shared();
    documentsFolderPathField_->setText(controller ? controller->documentsFolderPath() : DefaultDocumentsFolderPath());
}

void PreferenceNotesViewController::changeDocumentsFolderPath() {
    KXDocumentController* controller = KXDocumentController::shared();
    const QString start = controller ? controller->documentsFolderPath() : DefaultDocumentsFolderPath();
    // At most one folder panel is open at a time; openPanel_ is shared with the phone-sync dialog,
    // so either one closes the other.
    if (openPanel_) openPanel_->close();
    QFileDialog* panel = folderDialog(new QFileDialog, window(), start);
    panel->setObjectName(QStringLiteral("documentsFolderPanel"));
    // fileSelected is sent only when the user confirms, so cancelling leaves the folder as it is.
    connect(panel, &QFileDialog::fileSelected, this, &PreferenceNotesViewController::documentsFolderChosen);
    openPanel_ = panel;
    // Returns at once; the work goes on in documentsFolderChosen().
    panel->open();
}

void PreferenceNotesViewController::documentsFolderChosen(const QString& path) {
    // An empty path must not go further, because passing one to the controller is how
    // resetDocumentsFolderPath() asks for a reset.
    if (path.isEmpty()) return;
    if (KXDocumentController* controller = KXDocumentController::shared()) controller->moveDocumentsFolderPathTo(path);
    // The folder in use: the one chosen, unless the switch failed.
    showDocumentsFolder();
}

// Resets by giving the controller an empty path, then shows the folder it reports afterwards.
void PreferenceNotesViewController::resetDocumentsFolderPath() {
    if (KXDocumentController* controller = KXDocumentController::shared())
        controller->moveDocumentsFolderPathTo(QString());
    showDocumentsFolder();
}

void PreferenceNotesViewController::openInFinder() {
    KXDocumentController* controller = KXDocumentController::shared();
    // Unlike the path field, this does not fall back to the default folder: without a controller
    // nothing is opened.
    if (!controller) return;
    platform::openWithDefaultApplication(controller->documentsFolderPath());
}

void PreferenceNotesViewController::openThemeManagerWindow() { PreferencePaneHooks::instance().showThemeManager(); }

// ---------------------------------------------------------------- phone sync

void PreferenceNotesViewController::makeMigrationWindow() {
    if (migrationWindow_) return;
    // Has no parent widget, so it is a window of its own and the unique_ptr is its only owner.
    // Closing it merely hides it, which lets the same window be shown again.
    migrationWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    QWidget* w = migrationWindow_.get();
    w->setObjectName(QStringLiteral("migrationWindow"));
    w->setWindowTitle(tr_(QStringLiteral("Do you want to sync notes with your iPhone?")));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(6);
    // Makes a step's title: an ordinary pane label with its font turned bold.
    auto heading = [w](const char* textKey) {
        auto* l = pane::label(tr_(QLatin1String(textKey)), w);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        return l;
    };
    layout->addWidget(heading("1 Download iPhone app"));
    layout->addWidget(pane::label(tr_(QStringLiteral("You can synchronizes with ")), w));
    layout->addWidget(pane::label(tr_(QStringLiteral("If you don't have Dropbox")), w, true));
    layout->addSpacing(8);
    layout->addWidget(heading("2 Migrate"));
    layout->addWidget(pane::label(tr_(QStringLiteral("Once you sign in")), w));
    layout->addWidget(pane::label(tr_(QStringLiteral("The app migrates")), w));
    auto* locate = new QPushButton(tr_(QStringLiteral("Locate Tesk Notes folder")), w);
    locate->setObjectName(QStringLiteral("setupForDropboxSync"));
    connect(locate, &QPushButton::clicked, this, &PreferenceNotesViewController::setupForDropboxSync);
    layout->addWidget(locate, 0, Qt::AlignLeft);
    layout->addSpacing(8);
    layout->addWidget(heading("3 Done"));
    layout->addWidget(pane::label(tr_(QStringLiteral("It's automatic")), w));
    // The width is fixed and the height is the layout's preferred one, so this must come after all
    // the labels have been added.
    w->resize(460, w->sizeHint().height());
}

void PreferenceNotesViewController::showMigrationWindow() {
    makeMigrationWindow();
    QWidget* w = migrationWindow_.get();
    // Centres the window each time it is shown, within the area that panels leave free. Without a
    // primary screen its position is left as it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = w->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        w->move(frame.topLeft());
    }
    w->show();
    // show() does nothing for a window that is already visible; these two calls bring it forward
    // in that case.
    w->raise();
    w->activateWindow();
}

void PreferenceNotesViewController::openMigratingWindow() { showMigrationWindow(); }

// Climbs from the path to its parents until a component has the sync folder's name. For
// "/home/u/Tesk! Notes/Work" the first step sees "Work", the second sees the match and returns
// true. For "/home/u" it sees "u" and "home", then stops at "/" with false. Only the text is
// examined, so the folder need not exist.
bool PreferenceNotesViewController::isWithinSyncFolder(const QString& path) {
    // Removes a trailing slash, which would make fileName() empty, and resolves "..", so the names
    // tested are those of the real parents in the path.
    QString p = QDir::cleanPath(path);
    while (p.size() >= 2) {
        if (QFileInfo(p).fileName() == syncFolderName()) return true;
        const QString up = QFileInfo(p).path();
        // A root longer than one character, such as "C:/", is its own parent; without this check
        // the loop would not end.
        if (up == p) break;
        p = up;
    }
    return false;
}

void PreferenceNotesViewController::setupForDropboxSync() {
    // The dialog below takes this window as its parent, so it has to exist even when it was never
    // shown.
    makeMigrationWindow();
    if (openPanel_) openPanel_->close();
    const QString start = QDir::homePath() + QStringLiteral("/Dropbox/Apps");
    // SyncFolderDialog does the first check while the user is choosing; dropboxFolderChosen() does
    // a stricter one on the result.
    QFileDialog* panel = folderDialog(new SyncFolderDialog, migrationWindow_.get(), start);
    panel->setObjectName(QStringLiteral("syncFolderPanel"));
    panel->setOption(QFileDialog::ReadOnly); // no new folders
    panel->setLabelText(QFileDialog::LookIn, tr_(QStringLiteral("Please select Tesk! Notes folder and click Open")));
    connect(panel, &QFileDialog::fileSelected, this, &PreferenceNotesViewController::dropboxFolderChosen);
    openPanel_ = panel;
    panel->open();
}

void PreferenceNotesViewController::dropboxFolderChosen(const QString& path) {
    // Cleaned first so that a trailing slash cannot spoil the name test or the comparison with the
    // current folder.
    const QString folder = QDir::cleanPath(path);
    // The last component itself must be the sync folder's name. A path inside that folder, such as
    // "Tesk! Notes/Work", ends here with nothing changed.
    if (QFileInfo(folder).fileName() != syncFolderName()) return;
    KXDocumentController* controller = KXDocumentController::shared();
    // Choosing the folder already in use ends quietly, before anything is created or moved.
    if (!controller || folder == QDir::cleanPath(controller->documentsFolderPath())) return;
    // A path that is not yet a folder is created along with any missing parents. If that fails,
    // the user is told and the documents stay where they are.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            KXDocumentController::runAlert({tr_(QStringLiteral("The folder “%1” could not be created.")).arg(folder),
                                            tr_(QStringLiteral("OK")), QString(), QString()});
            return;
        }
    }
    setDropboxPathTo(folder);
}

// The last step of the phone sync: hands the folder to the controller and shows the one in use
// afterwards.
void PreferenceNotesViewController::setDropboxPathTo(const QString& path) {
    KXDocumentController* controller = KXDocumentController::shared();
    if (!controller) return;
    // Both paths are cleaned, so "/a/b/" and "/a/b" count as equal. dropboxFolderChosen() has
    // already made this test in silence; a direct call with the current folder gets a beep.
    if (QDir::cleanPath(path) == QDir::cleanPath(controller->documentsFolderPath())) {
        QApplication::beep();
        return;
    }
    controller->moveDocumentsFolderPathToMoveDocuments(path, true);
    showDocumentsFolder();
}
