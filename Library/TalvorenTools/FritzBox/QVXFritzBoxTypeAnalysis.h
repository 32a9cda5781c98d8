#pragma once

#include <QString>

#include <memory>
#include <optional>

class QVXFritzBoxAnalysis;

// Finds out what kind of box answers at an address: the remote-CAPI probe asks
// it for every box that answered. The application and the fax backend plug in
// their own (the backend's reads pages as ISO Latin 1).
class QVXFritzBoxTypeAnalysis
{
public:
    virtual ~QVXFritzBoxTypeAnalysis() = default;

    // The model name of the box at `host` (on `port` when it is not 0), or
    // nothing. `host` and `port` receive what the analysis used (an empty host
    // becomes the box's standard name or factory address).
    virtual std::optional<QString> boxTypeStringForHostName(QString &host, int &port) = 0;
};

// The type analysis on a throw-away box model: the model is made for the
// address, its update timer dropped for good, and an analysis run of type and
// firmware only (no page chain, no stored box information) done on the calling
// thread. The model shows no panels and posts no firmware notification, so the
// application's own box and its observers never hear of it; it ends without
// talking to the box.
class QVXFritzBoxThrowAwayTypeAnalysis final : public QVXFritzBoxTypeAnalysis
{
public:
    explicit QVXFritzBoxThrowAwayTypeAnalysis(std::shared_ptr<QVXFritzBoxAnalysis> run);

    std::optional<QString> boxTypeStringForHostName(QString &host, int &port) override;

private:
    const std::shared_ptr<QVXFritzBoxAnalysis> m_run;
};
