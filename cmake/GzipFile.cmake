# cmake -DIN=<file> -DOUT=<file.gz> -P GzipFile.cmake: one file, gzip-compressed.
file(ARCHIVE_CREATE OUTPUT "${OUT}" PATHS "${IN}" FORMAT raw COMPRESSION GZip)
