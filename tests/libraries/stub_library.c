/* A shared library that has none of the functions the program looks up, to stand in for a
   broken installation of one it loads. */
int tovarin_stub_library_marker = 1;
