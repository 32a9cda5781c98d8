/*
 * Defines the destructor of the interface the preference pages talk to.
 */
#include "Parlovo/Preferences/QVXPreferencesApplication.h"

QVXPreferencesApplication::~QVXPreferencesApplication() = default;
