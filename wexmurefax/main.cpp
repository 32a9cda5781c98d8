#include "wexmurefax/Backend.h"
#include "wexmurefax/CapiFaxEngine.h"
#include "wexmurefax/DeviceListing.h"
#include "wexmurefax/FaxTransmitter.h"
#include "wexmurefax/JobCancellation.h"
#include "wexmurefax/StatusLines.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

// Finding boxes by the remote-CAPI probe needs the box model's probe, which
// this build does not carry yet: the listing finds none.
class NoCapiBoxProbe final : public CapiBoxProbe
{
public:
    QVariantList detectBoxCAPI() override
    {
        StatusLines::debug(QStringLiteral("no box discovery in this build"));
        return {};
    }
};

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    JobCancellation::install(interrupt_connections);
    QCoreApplication application(argc, argv);
    CapiFaxTransmitter transmitter;
    NoCapiBoxProbe probe;
    return Backend::run(argc, argv, transmitter, probe);
}
