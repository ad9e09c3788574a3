// A module for the callnative tests. Echo returns its argument behind a
// prefix and Nothing returns null; Delete frees a result and counts, and
// Deletes tells how often it ran. Built a second time without Delete.
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {

#ifdef VELMORA_NO_DELETE
const char* Echo(const char*) { return "static"; }
#else
static int g_deletes = 0;

const char* Echo(const char* text) { return strdup((std::string("echo:") + text).c_str()); }
const char* Deletes(const char*) { return strdup(std::to_string(g_deletes).c_str()); }
void Delete(const char* text) {
  ++g_deletes;
  std::free(const_cast<char*>(text));
}
#endif

const char* Nothing(const char*) { return nullptr; }

}  // extern "C"
