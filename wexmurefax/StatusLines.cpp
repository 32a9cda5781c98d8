/*
 * Each text is flattened to a single line and then, under one mutex, goes either to standard error
 * or to a list in memory, depending on whether a Capture is alive. All captures share that one
 * list, so nested ones see the same lines.
 */
#include "wexmurefax/StatusLines.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace StatusLines {
namespace {

QMutex mutex;
int captureDepth = 0;
QList<QByteArray> captured;

} // namespace

void write(const QByteArray &line)
{
    QByteArray flat = line;
    for (char &c : flat) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    QMutexLocker lock(&mutex);
    if (captureDepth > 0) {
        captured.append(flat);
        return;
    }
    // The newline joins the text before a single locked write, so lines from several threads do
    // not mix.
    flat.append('\n');
    std::fwrite(flat.constData(), 1, static_cast<size_t>(flat.size()), stderr);
    std::fflush(stderr);
}

void write(const QString &line) { write(line.toUtf8()); }

void debug(const QString &text) { write(QByteArray(DebugPrefix) + text.toUtf8()); }

Capture::Capture()
{
    QMutexLocker lock(&mutex);
    // Only the outermost capture empties the list; a nested one keeps what was collected.
    if (captureDepth++ == 0)
        captured.clear();
}

Capture::~Capture()
{
    QMutexLocker lock(&mutex);
    --captureDepth;
}

QList<QByteArray> Capture::lines() const
{
    QMutexLocker lock(&mutex);
    return captured;
}

bool Capture::contains(const QByteArray &line) const { return lines().contains(line); }

QList<QByteArray> Capture::startingWith(const QByteArray &prefix) const
{
    QList<QByteArray> result;
    for (const QByteArray &line : lines()) {
        if (line.startsWith(prefix))
            result.append(line);
    }
    return result;
}

void Capture::clear()
{
    QMutexLocker lock(&mutex);
    captured.clear();
}

} // namespace StatusLines
