#pragma once
// The Notes pane of the preferences: whether edge clicks make notes, the tab
// size, the click delay of the edge strips, the default font and colour of new
// notes, the documents folder (change, reset, show in the file manager), the
// theme manager, and moving every note into the phone-sync folder
// "Tesk! Notes". Folder moves are the document controller's; the pane chooses
// the folder, asks for the move and shows the folder in use afterwards.
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class FontWell;
class QLabel;
class QLineEdit;
class QSlider;

class PreferenceNotesViewController : public QWidget {
    Q_OBJECT
public:
    explicit PreferenceNotesViewController(QWidget* parent = nullptr);
    ~PreferenceNotesViewController() override;

    // The tab size in percent: the document controller's.
    double headerSize() const;
    // Stores the size as a whole percent and rescales every tab at once.
    void setHeaderSize(double size);
    double clickDelay() const;
    void setClickDelay(double seconds);
    // "%.1fsec" of the click delay.
    QString clickDelayString() const;

    // Paths of the tab-size swatches ("@2x" on a screen scaled above 1).
    static QString swatchSmallPath();
    static QString swatchLargePath();

    // Stores the well's font (family, name, whole point size) and, when it
    // has one, its colour.
    void fontWellDidChange(FontWell* well);

    // A window-modal folder dialog, starting in the documents folder; the
    // chosen folder becomes the documents folder (no note is moved).
    void changeDocumentsFolderPath();
    void documentsFolderChosen(const QString& path);
    // Back to the default folder.
    void resetDocumentsFolderPath();
    // The file manager opens the documents folder.
    void openInFinder();
    void openThemeManagerWindow();

    // The phone-sync instructions.
    void showMigrationWindow();
    void openMigratingWindow();
    // A folder dialog in ~/Dropbox/Apps that accepts only "Tesk! Notes" (or
    // a folder inside it).
    void setupForDropboxSync();
    // What the phone-sync dialog does with the folder it was given.
    void dropboxFolderChosen(const QString& path);
    // Every note and item of the documents folder moves into the folder.
    void setDropboxPathTo(const QString& path);
    // The dialog's rule: the path or a folder above it is "Tesk! Notes".
    static bool isWithinSyncFolder(const QString& path);
    static QString syncFolderName() { return QStringLiteral("Tesk! Notes"); }

    FontWell* fontWell() const { return fontWell_; }
    QLineEdit* documentsFolderPathField() const { return documentsFolderPathField_; }
    QWidget* migrationWindow() const { return migrationWindow_.get(); }
    QFileDialog* openPanel() const { return openPanel_; }
    QLabel* clickDelayLabel() const { return clickDelayLabel_; }
    QSlider* headerSizeSlider() const { return headerSizeSlider_; }
    QSlider* clickDelaySlider() const { return clickDelaySlider_; }

private:
    void makeMigrationWindow();
    void showDocumentsFolder();

    FontWell* fontWell_ = nullptr;
    QLineEdit* documentsFolderPathField_ = nullptr;
    QLabel* clickDelayLabel_ = nullptr;
    QSlider* headerSizeSlider_ = nullptr;
    QSlider* clickDelaySlider_ = nullptr;
    std::unique_ptr<QWidget> migrationWindow_;
    QPointer<QFileDialog> openPanel_;
};
