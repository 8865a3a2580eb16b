// Kills a program that saves notes at random moments and checks after each
// kill that every note is whole: the crash harness of the save path.
//
//   crashtest run FOLDER ROUNDS [SEED]   the harness: ROUNDS rounds in FOLDER
//   crashtest init FOLDER                writes the first notes and a folder record
//   crashtest drive FOLDER SEED          saves notes in a loop until killed
//   crashtest check FOLDER               opens the notes as start-up does and checks them
//
// The driver saves through the program's own document path (the document
// controller's save, the note documents, the version store): text edits of an
// RTF note, a picture added (the note becomes an RTFD package) and removed
// again (back to RTF), a rename, and a version kept after a save. Before each
// save it writes "B note save picture" to FOLDER/log, after it "D note save"
// (or "F note save" when the save failed), each line synced to disk. The
// text of save N of note K is a function of K and N alone, so the checker
// knows what each note must hold: the text of the last save that completed,
// or of the one under way when the driver was killed; never a mix, an empty
// or a cut text. It also checks that each note is there once, that no
// temporary file is left after start-up, and that the versions and the folder
// record read.
//
// The harness prints its seed first; `crashtest run FOLDER 1 SEED` with the
// seed of a failed round's line repeats that round's driver. A failed round
// keeps its folder as FOLDER/failed-ROUND. Exit status: 0 when every round
// passed, 1 otherwise, 64 for wrong arguments.
#include "notes/KXDocument.h"
#include "notes/KXDocumentController.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "platform/documents/DocumentError.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/VersionStore.h"
#include "platform/rtf/Rtf.h"
#include "settings/Settings.h"
#include "windowstate/DataModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kNotes = 3;

// ---------------------------------------------------------------- the texts

// The text of save `save` of note `note`: a first line naming both, then a
// body whose length and words depend on both (1 to 20,000 characters), so a
// cut or mixed text never equals another save's.
QString noteText(int note, qint64 save) {
    QRandomGenerator words(quint32(note * 1000003 + save));
    static const char* const kWords[] = {"apples", "Zürich", "ledger", "coffee", "παράδειγμα", "draft", "naïve",
                                         "window", "river",  "42",     "report", "日本語",     "ink",   "garden"};
    QString text = QStringLiteral("Note %1, save %2.\n").arg(note).arg(save);
    const int length = 1 + int(words.bounded(20000));
    while (text.size() < length) {
        text += QString::fromUtf8(kWords[words.bounded(int(std::size(kWords)))]);
        text += words.bounded(9) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

QString expectedPlainText(int note, qint64 save, bool picture) {
    return noteText(note, save) + (picture ? QString(QChar::ObjectReplacementCharacter) : QString());
}

void setNoteText(QTextDocument* doc, int note, qint64 save, bool picture) {
    doc->clear();
    QTextCursor cursor(doc);
    cursor.insertText(noteText(note, save));
    if (!picture) return;
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(int(save * 37 % 360), 200, 220, 160 + int(save % 90)));
    const QString name = QStringLiteral("picture-%1.png").arg(save);
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
}

// ---------------------------------------------------------------- the log

struct NoteLog {
    qint64 lastDone = -1;
    bool lastDonePicture = false;
    // Saves begun after the last one done, neither done nor failed: a kill
    // may come after such a save reached the disk but before it was logged
    // as done, so each of them may be what the disk holds. Save -> picture.
    std::map<qint64, bool> underWay;
    qint64 highest = -1;
};

QString logPath(const QString& folder) { return folder + QStringLiteral("/log"); }

std::map<int, NoteLog> readLog(const QString& folder) {
    std::map<int, NoteLog> notes;
    QFile file(logPath(folder));
    if (!file.open(QIODevice::ReadOnly)) return notes;
    std::map<std::pair<int, qint64>, bool> pictures;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QList<QByteArray> parts = raw.split(' ');
        if (parts.size() < 3) continue; // a line cut by the kill
        const int note = parts[1].toInt();
        const qint64 save = parts[2].toLongLong();
        NoteLog& log = notes[note];
        log.highest = std::max(log.highest, save);
        if (parts[0] == "B" && parts.size() == 4) {
            pictures[{note, save}] = parts[3] == "1";
            log.underWay[save] = parts[3] == "1";
        } else if (parts[0] == "D") {
            log.lastDone = save;
            log.lastDonePicture = pictures[{note, save}];
            log.underWay.clear();
        } else if (parts[0] == "F") {
            log.underWay.erase(save);
        }
    }
    return notes;
}

class LogWriter {
public:
    explicit LogWriter(const QString& folder)
        : fd_(::open(QFile::encodeName(logPath(folder)).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)) {
    }
    ~LogWriter() {
        if (fd_ >= 0) ::close(fd_);
    }
    void line(const QByteArray& text) {
        const QByteArray out = text + '\n';
        if (fd_ < 0 || ::write(fd_, out.constData(), size_t(out.size())) != out.size() || ::fdatasync(fd_) != 0) {
            std::fprintf(stderr, "crashtest: cannot write the log\n");
            std::_Exit(3);
        }
    }

private:
    int fd_;
};

// ---------------------------------------------------------------- the program's side

// Alerts are logged: nobody answers a dialog here.
class LoggedAlerts : public AlertPresenter {
public:
    KXAlertResponse runAlert(const KXAlert& alert) override {
        std::fprintf(stderr, "alert: %s %s\n", qPrintable(alert.messageText), qPrintable(alert.informativeText));
        return KXAlertResponse::Alternate;
    }
};

void useFolder(const QString& folder) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder + QStringLiteral("/cache")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The note a document holds, from its first line; 0 when none.
int noteOf(KXDocument* document) {
    if (!document->model() || !document->model()->attributedString()) return 0;
    const QString text = document->model()->attributedString()->toPlainText();
    if (!text.startsWith(QLatin1String("Note "))) return 0;
    return text.mid(5, text.indexOf(QLatin1Char(',')) - 5).toInt();
}

// Starts the document controller over the folder as the program does and
// waits until it has opened what the folder holds.
std::unique_ptr<KXDocumentController> startController(int expected) {
    auto controller = std::make_unique<KXDocumentController>();
    controller->init();
    QElapsedTimer waited;
    waited.start();
    while (controller->kxDocuments().size() < expected && waited.elapsed() < 5000) runEventsFor(10);
    runEventsFor(50);
    return controller;
}

bool saveAndWait(KXDocumentController* controller, KXDocument* document) {
    bool finished = false, failed = false;
    QEventLoop loop;
    QObject::connect(
        document, &platform::Document::saveFinished, &loop,
        [&](const platform::DocumentError& error) {
            finished = true;
            failed = bool(error);
            if (error) std::fprintf(stderr, "save failed: %s\n", qPrintable(error.description));
            loop.quit();
        },
        Qt::SingleShotConnection);
    document->model()->setDirty(true);
    controller->saveThisDocument(document);
    if (!finished) loop.exec();
    return !failed;
}

int init(const QString& folder) {
    QDir().mkpath(folder + QStringLiteral("/docked"));
    settings::installDefaults();
    const QString documents = platform::defaultDocumentsFolder();
    const QString records = platform::folderRecordsFolder();
    QDir().mkpath(documents);
    QDir().mkpath(records);
    LogWriter log(folder);
    for (int note = 1; note <= kNotes; ++note) {
        const QString path = documents + QStringLiteral("/Note %1.rtf").arg(note);
        KXDocument document;
        document.setFileType(kRTFDocumentType);
        document.setFileURL(QUrl::fromLocalFile(path));
        std::unique_ptr<DataModel> model = DataModel::defaultModelForType(kRTFDocumentType);
        model->setLocation({0.2 * note, 0});
        document.setModel(std::move(model));
        QTextDocument text;
        setNoteText(&text, note, 0, false);
        platform::DocumentError error;
        if (!document.noteFileWrapper(text, false, &error).writeToPath(path, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error.description));
            return 1;
        }
        log.line(QByteArray("B ") + QByteArray::number(note) + " 0 0");
        log.line(QByteArray("D ") + QByteArray::number(note) + " 0");
    }
    std::unique_ptr<DataModel> record = DataModel::defaultModelForType(kFolderDocumentType);
    record->setFolderURL(QUrl::fromLocalFile(folder + QStringLiteral("/docked")));
    QFile file(records + QStringLiteral("/docked.kxqvr"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(record->jsonData()) < 0) return 1;
    return 0;
}

int drive(const QString& folder, quint32 seed) {
    platform::ScopedFake<AlertPresenter, LoggedAlerts> alerts;
    settings::installDefaults();
    std::map<int, NoteLog> logged = readLog(folder);
    auto controller = startController(kNotes + 1);
    std::map<int, KXDocument*> documents;
    for (KXDocument* document : controller->kxDocuments())
        if (const int note = noteOf(document)) documents[note] = document;
    if (int(documents.size()) != kNotes) {
        std::fprintf(stderr, "drive: %d notes open\n", int(documents.size()));
        return 2;
    }
    LogWriter log(folder);
    QRandomGenerator random(seed);
    for (;;) {
        const int note = 1 + int(random.bounded(kNotes));
        KXDocument* document = documents[note];
        NoteLog& state = logged[note];
        const qint64 save = ++state.highest;
        const int kind = int(random.bounded(100));
        // Half the saves edit the text; the rest switch to a package and back,
        // rename the note or keep a version after the save.
        const bool picture = kind < 50 ? state.lastDonePicture : kind < 75 ? !state.lastDonePicture : false;
        setNoteText(document->model()->attributedString(), note, save, picture);
        log.line("B " + QByteArray::number(note) + ' ' + QByteArray::number(save) + (picture ? " 1" : " 0"));
        if (!saveAndWait(controller.get(), document)) {
            log.line("F " + QByteArray::number(note) + ' ' + QByteArray::number(save));
            continue;
        }
        log.line("D " + QByteArray::number(note) + ' ' + QByteArray::number(save));
        state.lastDone = save;
        state.lastDonePicture = picture;
        if (kind >= 90) {
            controller->addVersionThisDocument(document);
        } else if (kind >= 80) {
            const QFileInfo info(document->filePath());
            const QString to = info.absolutePath() + QStringLiteral("/Note %1 r%2.").arg(note).arg(save) +
                               info.suffix();
            platform::DocumentError error;
            if (platform::moveItemToPath(info.absoluteFilePath(), to, &error))
                document->setFileURL(QUrl::fromLocalFile(to));
            else std::fprintf(stderr, "rename failed: %s\n", qPrintable(error.description));
        }
    }
}

// ---------------------------------------------------------------- the check

QStringList problems;

void problem(const QString& text) { problems.append(text); }

// Everything in a folder of ours that is no note or folder record: a
// temporary file, a half-made item.
QStringList strayItems(const QString& folder) {
    QStringList found;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (info.isHidden() || !KXDocumentController::hasSupportedExtension(info.fileName()))
            found.append(info.fileName());
    return found;
}

int check(const QString& folder) {
    platform::ScopedFake<AlertPresenter, LoggedAlerts> alerts;
    settings::installDefaults();
    const std::map<int, NoteLog> logged = readLog(folder);
    const QString documentsFolder = platform::defaultDocumentsFolder();
    auto controller = startController(kNotes + 1);

    std::map<int, int> seen;
    bool folderRecord = false;
    for (KXDocument* document : controller->kxDocuments()) {
        const QString name = QFileInfo(document->filePath()).fileName();
        if (document->fileType() == kFolderDocumentType) {
            folderRecord = true;
            if (document->isFileUnreadable()) problem(QStringLiteral("the folder record %1 does not read").arg(name));
            continue;
        }
        if (document->isTextReadOnly()) {
            problem(QStringLiteral("%1 does not read: %2").arg(name, document->readOnlyReason()));
            continue;
        }
        const int note = noteOf(document);
        const QString text = document->model()->attributedString()->toPlainText();
        const auto found = logged.find(note);
        if (note == 0 || found == logged.end()) {
            problem(QStringLiteral("%1 holds no note of ours (%2 characters: \"%3\")")
                        .arg(name)
                        .arg(text.size())
                        .arg(text.left(40)));
            continue;
        }
        ++seen[note];
        const NoteLog& log = found->second;
        bool known = text == expectedPlainText(note, log.lastDone, log.lastDonePicture);
        QStringList underWay;
        for (const auto& [save, picture] : log.underWay) {
            known = known || text == expectedPlainText(note, save, picture);
            underWay.append(QString::number(save));
        }
        if (!known)
            problem(QStringLiteral("%1 holds neither save %2 nor a save under way (%3): \"%4\" (%5 characters)")
                        .arg(name)
                        .arg(log.lastDone)
                        .arg(underWay.join(QStringLiteral(", ")))
                        .arg(text.left(40))
                        .arg(text.size()));
        const bool package = document->filePath().endsWith(QLatin1String(".rtfd"));
        const bool hasPicture = text.contains(QChar::ObjectReplacementCharacter);
        if (package != hasPicture)
            problem(QStringLiteral("%1 is %2 but its text %3 a picture")
                        .arg(name, package ? QStringLiteral("a package") : QStringLiteral("plain RTF"),
                             hasPicture ? QStringLiteral("holds") : QStringLiteral("holds no")));
        const platform::VersionStore versions;
        for (const platform::FileVersion& version : versions.versionsOfItem(document->filePath())) {
            QTextDocument versionText;
            QString error;
            if (!platform::rtf::readRichTextFile(version.path, &versionText, nullptr, &error))
                problem(QStringLiteral("a version of %1 does not read: %2").arg(name, error));
            else if (!versionText.toPlainText().startsWith(QStringLiteral("Note %1, save ").arg(note)))
                problem(QStringLiteral("a version of %1 holds another text").arg(name));
        }
    }
    for (int note = 1; note <= kNotes; ++note)
        if (seen[note] != 1) problem(QStringLiteral("note %1 is there %2 times").arg(note).arg(seen[note]));
    if (!folderRecord) problem(QStringLiteral("the folder record is gone"));
    for (const QString& folderChecked : {documentsFolder, platform::folderRecordsFolder()})
        if (const QStringList left = strayItems(folderChecked); !left.isEmpty())
            problem(QStringLiteral("items that are no note left after start-up: %1").arg(left.join(", ")));
    controller.reset();
    for (const QString& line : problems) std::printf("%s\n", qPrintable(line));
    return problems.isEmpty() ? 0 : 1;
}

// ---------------------------------------------------------------- the harness

pid_t spawnSelf(const char* self, std::initializer_list<QByteArray> arguments, bool quiet) {
    QList<QByteArray> kept(arguments);
    std::vector<char*> argv{const_cast<char*>(self)};
    for (QByteArray& argument : kept) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

int run(const char* self, const QString& folder, int rounds, quint32 seed) {
    std::printf("crashtest: %d rounds, seed %u\n", rounds, seed);
    std::fflush(stdout);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QByteArray folderArgument = QFile::encodeName(folder);
    if (waitFor(spawnSelf(self, {"init", folderArgument}, false)) != 0) {
        std::printf("crashtest: the first notes could not be written\n");
        return 1;
    }
    QRandomGenerator random(seed);
    int failed = 0;
    for (int round = 1; round <= rounds; ++round) {
        const quint32 driveSeed = random.generate();
        const pid_t driver = spawnSelf(self, {"drive", folderArgument, QByteArray::number(driveSeed)}, true);
        ::usleep(useconds_t(150000 + random.bounded(900000)));
        ::kill(driver, SIGKILL);
        const int driverStatus = waitFor(driver);
        const int status = waitFor(spawnSelf(self, {"check", folderArgument}, true));
        const bool driverFailed = !(WIFSIGNALED(driverStatus) && WTERMSIG(driverStatus) == SIGKILL);
        if (status == 0 && !driverFailed) continue;
        ++failed;
        std::printf("crashtest: round %d (driver seed %u) failed%s\n", round, driveSeed,
                    driverFailed ? " (the driver ended before the kill)" : "");
        const QString kept = QStringLiteral("%1/failed-%2").arg(folder).arg(round);
        QDir().mkpath(kept);
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), folder + QStringLiteral("/data"),
                                                 folder + QStringLiteral("/log"), kept});
        if (failed >= 5) break;
    }
    std::printf("crashtest: %d of %d rounds failed\n", failed, rounds);
    return failed == 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr, "usage: crashtest run FOLDER ROUNDS [SEED]\n"
                         "       crashtest init|check FOLDER\n"
                         "       crashtest drive FOLDER SEED\n");
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    if (mode == QLatin1String("run")) {
        if (argc < 4) return usage();
        const int rounds = std::atoi(argv[3]);
        const quint32 seed = argc > 4 ? quint32(std::strtoul(argv[4], nullptr, 10))
                                      : QRandomGenerator::system()->generate();
        if (rounds <= 0) return usage();
        return run("/proc/self/exe", folder, rounds, seed);
    }
    useFolder(folder);
    QGuiApplication app(argc, argv);
    if (mode == QLatin1String("init")) return init(folder);
    if (mode == QLatin1String("drive") && argc == 4) return drive(folder, quint32(std::strtoul(argv[3], nullptr, 10)));
    if (mode == QLatin1String("check")) return check(folder);
    return usage();
}
