/*
 * Makes fax pages of A4 height, moves bytes to and from files, and measures the pages of a
 * finished PDF with poppler. A conversion test writes a4Pages() to a TIFF, converts it, stores the
 * result with writeFile() and compares what pdfPageSizes() reads back. The helpers keep no state
 * and report failure through their return values, leaving the assertions to the caller.
 */
#pragma once

#include "tests/support/FaxTestDocument.h"

#include <poppler-qt6.h>

#include <QFile>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

// What a test needs to know of a PDF the suite made: its pages' sizes in points.
inline std::optional<QList<QSizeF>> pdfPageSizes(const QString &path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A PDF that cannot be opened or needs a password gives no value, which differs from a list
    // without pages.
    if (!document || document->isLocked())
        return std::nullopt;
    QList<QSizeF> sizes;
    for (int i = 0; i < document->numPages(); ++i)
        sizes.append(document->page(i)->pageSizeF());
    return sizes;
}

// A fax page of `resolution` as tall as A4: 1728 × 2286 or 1728 × 1143 pixels.
inline FaxTestDocument::Page a4Page(int seed, FaxTestDocument::Resolution resolution)
{
    return FaxTestDocument::textPage(seed, resolution == FaxTestDocument::Resolution::Fine ? FaxTestDocument::A4FineRows
                                                                                           : FaxTestDocument::A4NormalRows);
}

inline QList<FaxTestDocument::Page> a4Pages(int count, FaxTestDocument::Resolution resolution)
{
    QList<FaxTestDocument::Page> pages;
    // Seeds run from 1 to `count`, so each page gets its own.
    for (int i = 0; i < count; ++i)
        pages.append(a4Page(i + 1, resolution));
    return pages;
}

inline bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // Old contents are dropped first, and a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
