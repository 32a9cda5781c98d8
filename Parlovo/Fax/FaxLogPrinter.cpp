/*
 * Gives the abstract log printer's destructor its one definition, outside the header.
 */
#include "Parlovo/Fax/FaxLogPrinter.h"

FaxLogPrinter::~FaxLogPrinter() = default;
