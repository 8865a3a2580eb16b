/*
 * Flattens QTextDocuments into strings and lists, so that a failed comparison prints readable
 * values instead of opaque format objects. expectSameDocuments ties the pieces together: it
 * settles text and paragraph count first, and only then compares formats by position, looking each
 * one up in the other document. The functions are inline because several test files include them.
 */
#pragma once
// Helpers of the rich text tests.
#include "platform/rtf/Rtf.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <string>
#include <gtest/gtest.h>

namespace rtf_test {

// The document text with paragraphs joined by "\n" (attachments stay U+FFFC).
inline QString plainText(const QTextDocument& doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin())
            out += QLatin1Char('\n');
        // Block text keeps U+2028 line separators, which toPlainText() would turn into newlines,
        // so a soft line break stays distinct from a paragraph end.
        out += b.text();
    }
    return out;
}

// The image formats of the attachment characters, in text order.
inline QList<QTextImageFormat> images(const QTextDocument& doc)
{
    QList<QTextImageFormat> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    out << it.fragment().charFormat().toImageFormat();
    return out;
}

inline QString readText(const QByteArray& rtf, platform::rtf::RtfDocumentInfo* info = nullptr)
{
    QTextDocument doc;
    QString error;
    EXPECT_TRUE(platform::rtf::readRtf(rtf, &doc, info, &error)) << error.toStdString();
    return plainText(doc);
}

// The character format at a position of the text (the character after pos).
inline QTextCharFormat formatAt(const QTextDocument& doc, int pos)
{
    const QTextBlock block = doc.findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // The range is half open: a fragment at 5 of length 3 covers 5, 6 and 7.
        if (pos >= f.position() && pos < f.position() + f.length())
            return f.charFormat();
    }
    // Reached for a paragraph's end mark, and so for an empty paragraph, since no fragment covers
    // that position.
    return block.charFormat();
}

inline int indexOf(const QTextDocument& doc, const QString& needle)
{
    // toPlainText() swaps characters one for one, so the index is also a document position; it is
    // -1 when the needle is absent.
    return int(doc.toPlainText().indexOf(needle));
}

// Everything a reader could change about one character, as text.
inline QString describe(const QTextCharFormat& f)
{
    // Only the displayed size counts here; the picture's name and bytes take no part in the
    // comparison.
    if (f.isImageFormat()) {
        const QTextImageFormat i = f.toImageFormat();
        return QStringLiteral("image %1x%2").arg(i.width()).arg(i.height());
    }
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
        .arg(f.fontFamilies().toStringList().value(0))
        .arg(f.fontWeight() >= 600)
        .arg(f.fontItalic())
        .arg(f.fontPointSize())
        .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString())
        .arg(f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : QString())
        .arg(int(f.underlineStyle()))
        .arg(f.fontStrikeOut())
        .arg(int(f.verticalAlignment()))
        .arg(f.isAnchor() ? f.anchorHref() : QString())
        .arg(f.fontLetterSpacing());
}

inline QString describe(const QTextBlockFormat& b)
{
    QStringList tabs;
    for (const auto& t : b.tabPositions())
        tabs << QString::number(t.position);
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(int(b.alignment()))
        .arg(b.leftMargin())
        .arg(b.rightMargin())
        .arg(b.textIndent())
        .arg(b.topMargin())
        .arg(b.bottomMargin())
        .arg(b.lineHeightType())
        .arg(b.lineHeight())
        .arg(tabs.join(QLatin1Char(',')));
}

// Compares text, character and paragraph attributes of two documents.
inline void expectSameDocuments(const QTextDocument& a, const QTextDocument& b, const std::string& what)
{
    ASSERT_EQ(plainText(a).toStdString(), plainText(b).toStdString()) << what;
    // The loop below tests only ba, so equal counts are what keep bb valid beside it.
    ASSERT_EQ(a.blockCount(), b.blockCount()) << what;
    QTextBlock ba = a.begin(), bb = b.begin();
    for (; ba.isValid(); ba = ba.next(), bb = bb.next()) {
        ASSERT_EQ(describe(ba.blockFormat()).toStdString(), describe(bb.blockFormat()).toStdString())
            << what << " block " << ba.blockNumber();
        for (auto it = ba.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Going by character lets the two documents split the same formatting into different
            // fragments.
            for (int pos = f.position(); pos < f.position() + f.length(); ++pos)
                ASSERT_EQ(describe(f.charFormat()).toStdString(), describe(formatAt(b, pos)).toStdString())
                    << what << " at " << pos;
        }
    }
}

}  // namespace rtf_test
