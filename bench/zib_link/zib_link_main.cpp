// bench/zib_link: the object-file library's linker on a large generated program.
//
// 200 relocatable objects of 500 functions each: function i of object o calls function i
// of the next object through a pool address, and every fifth also calls a function of
// the archive.  The archive has 1000 members; member k defines _lib<k> and calls
// _lib<k+1>, so the archive search pulls in every member.  The program is linked to
// S-records and to SH COFF; the figures are symbols entered per second, the archive search
// and the final link (with the output written).  Then the relaxation: at size 1x one
// section of 10,000 calls through pool loads, each near enough to become a bsr; at size Nx
// one object with N such sections (COFF holds at most 65,535 relocations a section), so
// that work done per deletion over the whole file shows as a growing time per call.
//
// Usage: zib_link [SIZE...], each SIZE one of 1x, 2x, 4x, 8x (default 1x); one line of
// relaxation figures per size.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "fixtures/fixture_kit.h"
#include "zib/zibtool.h"

namespace {

constexpr int objects = 200, functions = 500, members = 1000;

std::string object_source (int o)
{
  std::string s = "        .text\n";
  if (o == 0)
    s += "        .global _start\n_start: rts\n        nop\n";
  for (int i = 0; i < functions; i++) {
    std::string name = "_f" + std::to_string(o) + "_" + std::to_string(i);
    s += "        .global " + name + "\n" + name + ":\n";
    s += "        sts.l   pr,@-r15\n";
    s += "        mov.l   #_f" + std::to_string((o + 1) % objects) + "_" + std::to_string(i)
         + ",r0\n        jsr     @r0\n        nop\n";
    if (i % 5 == 0)
      s += "        mov.l   #_lib" + std::to_string((o * 100 + i / 5) % members)
           + ",r0\n        jsr     @r0\n        nop\n";
    s += "        lds.l   @r15+,pr\n        rts\n        nop\n        .pool\n";
  }
  return s;
}

std::string member_source (int k)
{
  std::string name = "_lib" + std::to_string(k);
  return "        .text\n        .global " + name + "\n" + name + ":\n"
         "        mov.l   #_lib" + std::to_string((k + 1) % members) + ",r0\n"
         "        jmp     @r0\n        nop\n        .pool\n";
}

bool assemble (const std::string &source, fixkit_object *object)
{
  fixkit_asm_options options;
  options.relocatable = true;
  std::string errors;
  if (!fixkit_assemble(source, options, object, &errors)) {
    fprintf(stderr, "zib_link: %s\n", errors.c_str());
    return false;
  }
  return true;
}

// The relaxable object of "sections" code sections: in each, 10,000 calls in groups of
// 50, each group followed by its leaf and its pool (about four relocations a call).
std::string relax_source (int sections)
{
  std::string calls;
  for (int k = 0; k < sections; k++) {
    calls += k == 0 ? "        .text\n        .global _start\n_start:\n"
                    : "        .section .text" + std::to_string(k) + "\n";
    for (int g = 0; g < 200; g++) {
      std::string n = std::to_string(k) + "_" + std::to_string(g);
      for (int i = 0; i < 50; i++)
        calls += "        mov.l   #.Lf" + n + ",r0\n        jsr     @r0\n        nop\n";
      calls += "        bra     .Lc" + n + "\n        nop\n.Lf" + n + ": rts\n        nop\n"
               "        .pool\n.Lc" + n + ":\n";
    }
    calls += "        rts\n        nop\n";
  }
  return calls;
}

bool write (const std::string &path, const std::vector<uint8_t> &bytes)
{
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main (int argc, char **argv)
{
  std::vector<int> sizes;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a != "1x" && a != "2x" && a != "4x" && a != "8x") {
      fprintf(stderr, "usage: zib_link [1x|2x|4x|8x]...\n");
      return 2;
    }
    sizes.push_back(atoi(a.c_str()));
  }
  if (sizes.empty())
    sizes.push_back(1);
  char pattern[] = "/tmp/zib_link_bench.XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  std::string dir = pattern;
  std::vector<std::string> args { "zibtool", "link", "-o", dir + "/out.srec", "-b", "srec" };
  for (int o = 0; o < objects; o++) {
    fixkit_object object;
    std::string path = dir + "/f" + std::to_string(o) + ".o";
    if (!assemble(object_source(o), &object) || !write(path, fixkit_write_coff(object)))
      return 1;
    args.push_back(path);
  }
  std::vector<fixkit_archive_member> archive;
  for (int k = 0; k < members; k++) {
    fixkit_object object;
    if (!assemble(member_source(k), &object))
      return 1;
    archive.push_back({ "lib" + std::to_string(k) + ".o", fixkit_write_coff(object),
                        fixkit_global_names(object) });
  }
  if (!write(dir + "/libbench.a", fixkit_write_archive(archive, true)))
    return 1;
  args.push_back(dir + "/libbench.a");

  FILE *sink = fopen("/dev/null", "w");
  auto run = [&] (const std::vector<std::string> &a, zibtool_link_timing *timing) {
    std::vector<const char *> argv;
    for (const std::string &x : a)
      argv.push_back(x.c_str());
    zibtool_time_links(timing);
    int status = zibtool_run(int(argv.size()), argv.data(), sink, stderr);
    zibtool_time_links(nullptr);
    return status;
  };
  zibtool_link_timing srec {}, coff {};
  int status = run(args, &srec);
  std::vector<std::string> coff_args = args;
  coff_args[3] = dir + "/out.coff";
  coff_args[5] = "coff-sh";
  if (status == 0)
    status = run(coff_args, &coff);
  std::vector<zibtool_link_timing> relax(sizes.size());
  for (size_t k = 0; k < sizes.size() && status == 0; k++) {
    fixkit_asm_options options;
    options.relocatable = true;
    options.relax = true;
    fixkit_object object;
    std::string errors, path = dir + "/calls" + std::to_string(sizes[k]) + ".o";
    if (!fixkit_assemble(relax_source(sizes[k]), options, &object, &errors)
        || !write(path, fixkit_write_coff(object))) {
      fprintf(stderr, "zib_link: %s\n", errors.c_str());
      status = 1;
      break;
    }
    status = run({ "zibtool", "link", "--relax", "-o", dir + "/calls.coff", "-b", "coff-sh",
                   path }, &relax[k]);
  }
  fclose(sink);
  std::filesystem::remove_all(dir);
  if (status != 0) {
    fprintf(stderr, "zib_link: a link failed\n");
    return 1;
  }
  printf("objects %d x %d functions, archive of %d members\n", objects, functions, members);
  for (auto [name, t] : { std::pair { "S-records", &srec }, std::pair { "SH COFF", &coff } }) {
    printf("%s: symbols entered: %lu in %.3f s (%.0f per second)\n", name, t->symbols_entered,
           t->add_objects, t->add_objects > 0 ? t->symbols_entered / t->add_objects : 0.0);
    printf("%s: archive search: %.3f s\n", name, t->archive_search);
    printf("%s: final link: %.3f s\n", name, t->final_link);
  }
  for (size_t k = 0; k < sizes.size(); k++)
    printf("relaxation %dx: %d calls in %d sections: %u passes in %.3f s (%.2f us a call)\n",
           sizes[k], 10000 * sizes[k], sizes[k], relax[k].relax_passes, relax[k].relax,
           relax[k].relax * 1e6 / (10000.0 * sizes[k]));
  return 0;
}
