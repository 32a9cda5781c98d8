/*
 * Passes the arguments after the program's name to DialHelpers::kisperl and returns its exit
 * status.
 */
#include "DialPlugins/DialHelpers.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return DialHelpers::kisperl(QCoreApplication::arguments().mid(1));
}
