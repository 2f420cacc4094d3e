# cmake -DINPUT=<file> -DOUTPUT=<.cpp> -P embed_image.cmake: writes the file's bytes as the
# body of quill::shell::page_extension_image().
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE "${OUTPUT}" "#include \"platform/shell/gtk/page_extension_folder.h\"\n\n"
  "namespace quill::shell {\n\nnamespace {\n\nconstexpr char image[] = {${bytes}};\n\n}  // namespace\n\n"
  "std::string_view page_extension_image() { return {image, sizeof image}; }\n\n}  // namespace quill::shell\n")
