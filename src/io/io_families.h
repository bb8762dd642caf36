// Registration of the io built-in families, in the rows' order (the order fixes their ids).
#pragma once

// The file family: file tables emptied, then binary and text files, whole files and folders,
// names, parameters, ini, http, json, zip_unzip and load_csv.
void InitFileFunctions();
