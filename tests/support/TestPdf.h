#pragma once

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// A PDF of `pages` blank A4 pages (needs Qt Gui).
inline bool writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 1; page < pages; ++page)
        writer.newPage();
    return painter.end();
}
