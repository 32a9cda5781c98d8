#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

// Counts the pages of fax PDFs on a small pool of its own (a refresh may bring
// many faxes at once; each is read whole) and hands each count to its owner's
// thread. Lives on the main thread.
class QVXFaxPageCounter : public QObject
{
    Q_OBJECT

public:
    static constexpr int threads = 2;

    explicit QVXFaxPageCounter(QObject *parent = nullptr);
    // Waits for the counts running; those still queued are dropped.
    ~QVXFaxPageCounter() override;

    // The PDF's number of pages; 0 for a file that cannot be read as a PDF.
    static int pageCount(const QString &path);

    // Counts on the pool; `counted` runs on this object's thread, unless the
    // object has gone by then.
    void count(const QString &path, std::function<void(int pages)> counted);
    bool waitForDone(int milliseconds) { return m_pool.waitForDone(milliseconds); }

private:
    QThreadPool m_pool;
};
