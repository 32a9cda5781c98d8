// The fax backend's device listing as it calls the probe; built only to see
// what it pulls in (BackendLinkCheck.cmake), never run by the tests.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxBackendTypeAnalysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<QVXFritzBoxTypeAnalysis> analysis = makeBackendTypeAnalysis();
    const Result<QVariantList> found = QVXFritzBoxCapiProbe::detectBoxCAPI(*analysis);
    return found.ok() ? 0 : 1;
}
