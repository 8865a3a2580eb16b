// Writes a set of docked items for looking at the program on a real display:
// one note on each edge of each of the first two screens (different tab
// characters and note colours; one stored open) and one docked folder. The
// window state is written by DataModel and the note files by KXDocument, so
// the files are exactly what the program itself writes. Run it with the
// settings, the display and the screens the program will use: the stored
// open place depends on the screens.
//
//   makefixture DOCUMENTS_FOLDER FOLDER_RECORDS_FOLDER DOCKED_FOLDER
//   makefixture --notes N DOCUMENTS_FOLDER
//
// The second form writes N closed notes spread evenly over the edges of every
// screen (for timing the start-up with many tabs).
//
// Prints the screens it found and one line per file (the second form: one
// line in all); exits with 2 when there are fewer than two screens and 1 when
// a file could not be written.
#include "settings/Settings.h"
#include "windowstate/DataModel.h"
#include "notes/KXDocument.h"
#include "platform/Screens.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct NoteSpec {
    const char* name; // file name without extension (text tabs show it)
    quint64 screen;
    double x, y;           // location: the edge and the place along it
    const char* character; // tab character
    int colour;            // 0 none, else an entry of the note colour table
    bool open;
    const char* text;
};

// The note colours (red, green, blue of entries 1 to 6; 0 is no colour).
const QColor kNoteColours[] = {QColor(),
                               QColor(254, 243, 139),
                               QColor(160, 242, 254),
                               QColor(166, 255, 144),
                               QColor(253, 186, 187),
                               QColor(167, 189, 255),
                               QColor(234, 234, 234)};

const NoteSpec kNotes[] = {
    {"Groceries", 0, 0.25, 0, "burrowkin.fox", 1, false, "Milk, bread, apples, coffee beans."},
    {"Call back", 0, 0.7, 1, "pins.red-pin", 2, false, "Call the plumber before Friday."},
    {"Birthdays", 0, 0, 0.6, "tabs.folder", 3, false, "Ana 12 May\nTom 3 June"},
    {"Ideas", 0, 1, 0.3, "TAB1", 4, false, "A garden bench from the old door."},
    {"Reading list", 1, 0.6, 0, "pins.stamp", 5, false, "The Left Hand of Darkness\nPiranesi"},
    {"Travel", 1, 0.3, 1, "burrowkin.otter", 6, false, "Train 08:12, seat 44."},
    {"Passwords hint", 1, 0, 0.75, "TAB2", 0, false, "Ask the cat."},
    {"Today", 1, 1, 0.45, "tabs.ribbon", 1, true,
     "Today\n- write the report\n- water the plants\n- answer the letters\n\nThis note was stored open."},
};

bool writeNote(const NoteSpec& spec, const QString& folder, bool quiet = false) {
    const QString path = QDir(folder).filePath(QString::fromUtf8(spec.name) + QStringLiteral(".rtf"));
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(kRTFDocumentType);
    model->setTheme(ThemeManager::sharedManager()->themeForKey(QString::fromLatin1(spec.character)));
    model->theme()->setTitle(QString::fromUtf8(spec.name));
    model->setLocation({spec.x, spec.y});
    model->setScreenIndex(spec.screen);
    if (spec.open) {
        // Stored open: a record opens open when it was stored detached (its
        // "expanded" member is not read); the place is the one an open from
        // its edge gives.
        model->setDetached(true);
        model->setExpanded(true);
        model->setHeaderPosition(model->headerPositionFromHeaderOrigin(model->expandedHeaderOrigin()));
    }
    QTextDocument text;
    text.setPlainText(QString::fromUtf8(spec.text));

    KXDocument document;
    document.setFileType(kRTFDocumentType);
    document.setFileURL(QUrl::fromLocalFile(path));
    document.setModel(std::move(model));
    document.setBackgroundColor(kNoteColours[spec.colour]);
    platform::DocumentError error;
    const platform::FileWrapper wrapper = document.noteFileWrapper(text, false, &error);
    if (!wrapper.writeToPath(path, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error.description));
        return false;
    }
    if (!quiet) std::printf("note %s\n", qPrintable(path));
    return true;
}

// N closed notes, numbered, spread over the edges of every screen in turn.
bool writeManyNotes(int count, const QString& folder, int screenCount) {
    static const char* const characters[] = {"burrowkin.fox", "pins.red-pin",    "tabs.folder", "TAB1",
                                             "pins.stamp",    "burrowkin.otter", "TAB2",        "tabs.ribbon"};
    const int edges = 4 * screenCount;
    const int perEdge = (count + edges - 1) / edges;
    QVector<QByteArray> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) names.append(QByteArray("Note ") + QByteArray::number(i + 1));
    for (int i = 0; i < count; ++i) {
        const int edge = i % edges, slot = i / edges;
        const double along = (slot + 0.5) / perEdge;
        NoteSpec spec{names[i].constData(),
                      quint64(edge / 4),
                      0,
                      0,
                      characters[i % 8],
                      i % 7,
                      false,
                      "A note written to time the start-up."};
        switch (edge % 4) {
        case 0:
            spec.x = along;
            spec.y = 0;
            break;
        case 1:
            spec.x = along;
            spec.y = 1;
            break;
        case 2:
            spec.x = 0;
            spec.y = along;
            break;
        default:
            spec.x = 1;
            spec.y = along;
            break;
        }
        if (!writeNote(spec, folder, true)) return false;
    }
    std::printf("%d notes in %s\n", count, qPrintable(folder));
    return true;
}

bool writeFolderRecord(const QString& recordsFolder, const QString& dockedFolder) {
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(kFolderDocumentType);
    model->setTheme(ThemeManager::sharedManager()->themeForKey(QStringLiteral("kxqvr")));
    model->setFolderURL(QUrl::fromLocalFile(dockedFolder));
    model->setLocation({0.3, 1});
    model->setScreenIndex(0);
    const QString path = QDir(recordsFolder).filePath(QDir(dockedFolder).dirName() + QStringLiteral(".kxqvr"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(model->jsonData()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("folder %s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool many = argc == 4 && std::strcmp(argv[1], "--notes") == 0;
    const int count = many ? std::atoi(argv[2]) : 0;
    if (argc != 4 || (many && count <= 0)) {
        std::fprintf(stderr, "usage: makefixture DOCUMENTS_FOLDER FOLDER_RECORDS_FOLDER DOCKED_FOLDER\n"
                             "       makefixture --notes N DOCUMENTS_FOLDER\n");
        return 64;
    }

    const QVector<platform::ScreenInfo> screens = platform::Screens::instance().screens();
    for (const platform::ScreenInfo& s : screens)
        std::printf("screen %s %s\n", qPrintable(s.name), qPrintable(platform::stringFromRect(s.frame)));
    if (screens.size() < 2) {
        std::fprintf(stderr, "makefixture: %lld screen(s); two are needed\n", qlonglong(screens.size()));
        return 2;
    }

    // The settings the program starts with (tab size, edge rules).
    settings::installDefaults();
    if (many) {
        const QString documents = QString::fromLocal8Bit(argv[3]);
        QDir().mkpath(documents);
        return writeManyNotes(count, documents, int(screens.size())) ? 0 : 1;
    }
    const QString documents = QString::fromLocal8Bit(argv[1]);
    const QString records = QString::fromLocal8Bit(argv[2]);
    const QString docked = QString::fromLocal8Bit(argv[3]);
    for (const QString& folder : {documents, records, docked}) QDir().mkpath(folder);

    bool ok = true;
    for (const NoteSpec& spec : kNotes) ok = writeNote(spec, documents) && ok;
    ok = writeFolderRecord(records, docked) && ok;
    return ok ? 0 : 1;
}
