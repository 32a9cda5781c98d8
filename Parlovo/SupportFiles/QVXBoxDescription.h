#pragma once

#include "Library/QVXSupportFiles/QVXSupportFileProgressDelegate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QVXFritzBox;

// The box's own web pages for a support case, loaded through the box model
// (logging in as it needs) on the collector's thread. No session id leaves with
// them: every one the model used is replaced by sixteen zeros. A page that cannot
// be had is left out and listed.
class QVXBoxDescription final : public QVXSupportFileProgressDelegate
{
public:
    struct Page
    {
        int requestType;
        QString name;
    };
    inline static const QByteArray ZeroSession = QByteArrayLiteral("0000000000000000");

    // The pages, in the order they are loaded.
    static QList<Page> pages();
    // `text` with each of the session ids replaced by zeros.
    static QByteArray withoutSessions(QByteArray text, const QStringList &sessions);

    explicit QVXBoxDescription(std::shared_ptr<QVXFritzBox> box);

    void collectSupportFiles(QVXSupportFileContents &contents, const std::atomic<bool> &cancelled) override;
    QString collectingWhat() const override;

private:
    std::shared_ptr<QVXFritzBox> m_box;
};
