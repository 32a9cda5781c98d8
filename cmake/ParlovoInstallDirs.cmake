include(GNUInstallDirs)

# Where `cmake --install` puts the printing-system parts and the system folders.
# These are Debian's fixed locations (not below CMAKE_INSTALL_PREFIX); the
# programs find them at run time through Platform/Paths, under PARLOVO_ROOT.
set(PARLOVO_CUPS_BACKEND_DIR /usr/lib/cups/backend CACHE PATH "CUPS backends")
set(PARLOVO_CUPS_FILTER_DIR /usr/lib/cups/filter CACHE PATH "CUPS filters")
set(PARLOVO_PPD_DIR /usr/share/ppd/parlovo CACHE PATH "The fax queue's printer description")
set(PARLOVO_SHARED_FAX_DIR "/var/lib/parlovo Suite" CACHE PATH "The shared fax folder")
set(PARLOVO_RESUME_STORE_DIR /var/cache/parlovo CACHE PATH "The fax backend's resume store")
set(PARLOVO_SETTINGS_DIR /etc/parlovo CACHE PATH "The fax settings for every user (host defaults)")
set(PARLOVO_SETTINGS_GROUP lpadmin CACHE STRING "The group that may change the fax settings: the printer administrators")
# The first-run installer's copies of the system items, and its script prepare-folders.
set(PARLOVO_INSTALLER_DIR "${CMAKE_INSTALL_FULL_DATADIR}/parlovo/installer")
# The installer's copies: readable by all, changed by root alone.
set(PARLOVO_INSTALLER_COPY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The dial helpers and the helper tools, started by path, never from PATH.
set(PARLOVO_HELPERS_DIR "${CMAKE_INSTALL_FULL_LIBEXECDIR}/parlovo" CACHE PATH "The dial helpers and the helper tools")
# The helper tools' socket units, where systemd looks for an administrator's units.
set(PARLOVO_SYSTEMD_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" CACHE PATH "systemd units of the helper tools")
# polkit reads actions from this folder only.
set(PARLOVO_POLKIT_ACTIONS_DIR /usr/share/polkit-1/actions CACHE PATH "polkit actions of the helper tools' rights")
# polkit's rules of packages: who holds a right without a prompt.
set(PARLOVO_POLKIT_RULES_DIR /usr/share/polkit-1/rules.d CACHE PATH "polkit rules")
