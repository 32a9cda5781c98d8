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
