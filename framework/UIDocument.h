/*
 * Holds a document's name, modification date and state behind inline accessors. Only the date has
 * a setter; the name starts empty and the state at 0.
 */
#pragma once
// UIKit-style document base: accessors only.
#include "framework/VeskExport.h"

#include <QDateTime>
#include <QString>

class VESK_EXPORT UIDocument {
public:
    UIDocument();
    virtual ~UIDocument();

    QString localizedName() const { return localizedName_; }
    QDateTime fileModificationDate() const { return fileModificationDate_; }
    void setFileModificationDate(const QDateTime& date) { fileModificationDate_ = date; }
    qint64 documentState() const { return documentState_; }

private:
    QString localizedName_;
    QDateTime fileModificationDate_;
    qint64 documentState_ = 0;
};
