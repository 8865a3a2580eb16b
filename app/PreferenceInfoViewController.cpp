#include "app/PreferenceInfoViewController.h"

#include "app/BVManager.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/rtf/Rtf.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

// An empty resourcesFolder means the application's own resources for the credits; otherwise the
// same name is looked for inside the given folder.
PreferenceInfoViewController::PreferenceInfoViewController(QWidget* parent, const QString& resourcesFolder)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    auto* head = new QHBoxLayout;
    appIconView_ = new QLabel(this);
    auto* facts = new QVBoxLayout;
    appNameLabel_ = new QLabel(this);
    QFont big = appNameLabel_->font();
    // One and a half times the default size: 10 points become 15.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    appNameLabel_->setFont(big);
    appVersionLabel_ = new QLabel(this);
    appCopyrightLabel_ = new QLabel(this);
    for (QLabel* l : {appNameLabel_, appVersionLabel_, appCopyrightLabel_}) {
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        facts->addWidget(l);
    }
    facts->addStretch(1);
    head->addWidget(appIconView_, 0, Qt::AlignTop);
    head->addLayout(facts, 1);
    layout->addLayout(head);
    infoTextView_ = new QTextBrowser(this);
    infoTextView_->setOpenExternalLinks(true);
    infoTextView_->setMinimumHeight(160);
    layout->addWidget(infoTextView_, 1);

    // The credits, left empty when the resource is missing or unreadable.
    const QString credits = resourcesFolder.isEmpty()
                                ? platform::pathForResource(QStringLiteral("Credits_QVR"), QStringLiteral("rtfd"))
                                : QDir(resourcesFolder).filePath(QStringLiteral("Credits_QVR.rtfd"));
    // An rtfd is a folder, not a single file, so a plain file of that name is passed over.
    if (!credits.isEmpty() && QFileInfo(credits).isDir()) {
        QString error;
        if (!platform::rtf::readRtfd(credits, infoTextView_->document(), nullptr, &error)) {
            // Drops whatever was read before the failure, so no half-read credits are shown.
            infoTextView_->clear();
            platform::logLine(QStringLiteral("The credits could not be read: %1").arg(error));
        }
        infoTextView_->moveCursor(QTextCursor::Start);
    }

    const BVManager manager(resourcesFolder);
    appNameLabel_->setText(manager.displayName());
    appVersionLabel_->setText(manager.versionString());
    appCopyrightLabel_->setText(manager.copyrightString());
    const QImage icon = manager.appIcon();
    // Without an icon the label stays empty. The proportions are kept: an image of 128 by 64
    // becomes 64 by 32.
    if (!icon.isNull())
        appIconView_->setPixmap(QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
