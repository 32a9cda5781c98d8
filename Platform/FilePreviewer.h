#pragma once

#include <QObject>
#include <QString>

// A quick look at a file through the desktop's previewer, GNOME's
// org.gnome.NautilusPreviewer on the session bus, where that name has an
// owner: the previewer is never started on demand. Without it (or without a
// session bus) isAvailable() is false and nothing is shown. Calls never wait
// for the previewer. Main thread only.
class FilePreviewer : public QObject
{
    Q_OBJECT

public:
    static FilePreviewer &shared();

    bool isAvailable() const { return m_available; }
    // A file was shown and neither closed here nor has the previewer gone since.
    bool isOpen() const { return m_open; }

    // Shows the file over the window with that native id (0: none). With
    // closeIfShown the previewer closes instead when it shows that file already.
    void showFile(const QString &path, quint64 parentWindow, bool closeIfShown = false);
    void close();

    inline static const QString serviceName = QStringLiteral("org.gnome.NautilusPreviewer");
    inline static const QString objectPath = QStringLiteral("/org/gnome/NautilusPreviewer");

signals:
    void availabilityChanged(bool available);

private:
    FilePreviewer();
    void setAvailable(bool available);
    void call(const QString &method, const QVariantList &arguments);

    bool m_available = false;
    bool m_open = false;
};
