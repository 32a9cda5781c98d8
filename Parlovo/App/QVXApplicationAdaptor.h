#pragma once

#include "Parlovo/App/QVXLaunchRequest.h"

#include <QDBusAbstractAdaptor>
#include <QVariantMap>

// What the running instance does for org.freedesktop.Application's calls, on the main thread.
class QVXApplicationActions
{
public:
    virtual ~QVXApplicationActions() = default;

    virtual void activate() = 0;
    virtual void open(const QStringList &urls) = 0;
    // Fails for an action the application does not have.
    virtual VoidResult activateAction(const QVXApplicationAction &action) = 0;
};

// org.freedesktop.Application on the application's object: the desktop and a
// second start of the program reach the running one through it.
class QVXApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr qsizetype MostURLs = 64;
    static constexpr qsizetype LongestURL = 2048;

    // `parent` is the object registered on the bus, a QDBusContext; `actions` must outlive the adaptor.
    QVXApplicationAdaptor(QObject *parent, QVXApplicationActions &actions);

public slots:
    void Activate(const QVariantMap &platformData);
    // More than MostURLs URLs, or one longer than LongestURL, is refused as a whole.
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

private:
    void refuse(const QString &why);

    QVXApplicationActions &m_actions;
};
