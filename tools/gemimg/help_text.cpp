/*
 * Builds the texts for --help and --version as strings and leaves printing to the caller. helpText
 * picks one of three builders by command, and each joins its own usage text with two shared
 * blocks, the module options and the exit statuses, so those read the same everywhere. Apart from
 * the version and the module folders, which are macros, the text is written by hand: a limit,
 * default or rule changed in the commands has to be changed here too.
 */
#include "help_text.h"

#ifndef GEMIMG_VERSION
// Must be a string literal, since versionText joins it to its neighbours at compile time; a build
// that sets no version reports "gemimg unknown".
#define GEMIMG_VERSION "unknown"
#endif

namespace gemimg::tool {
namespace {

// Where the module is looked for, as module_location.h says, with the folders this build gives
// the command (gemimg_module_places).
const char *const kModuleOption =
    "  --module PATH        the filter module to load; without it $GEMIMG_MODULE,\n"
    "                       else gemfilter.so beside gemimg, else the installed\n"
    "                       " GEMIMG_MODULE_FOLDER_FROM_HOST "/gemfilter.so from gemimg's folder,\n"
    "                       else the one in " GEMIMG_CONFIGURED_MODULE_FOLDER "\n"
    "  --force              hand files that fail the header check to the module\n"
    "  -h, --help           show this help\n";

// The numbers stand for ExitOk, ExitRefused and ExitTrouble, and their order matters:
// describeFiles returns the greatest status it met, so with one file refused and another
// unreadable, info ends with 2.
const char *const kExitStatus =
    "Exit status: 0 done; 1 a file is not a GEM raster image, or files of a batch\n"
    "failed; 2 the module, an input, an output or the command line could not be used.\n";

std::string programHelp() {
    // The first literal is made a std::string because + cannot join two character pointers, and
    // kModuleOption is a pointer, not a literal the compiler could paste in. Each block ends in a
    // newline, so --version continues the option list that kModuleOption began.
    return std::string("Usage: gemimg COMMAND [OPTION]... FILE...\n"
                       "Converts and describes GEM raster (.IMG) files through the gemimg filter\n"
                       "module, driving it as a document viewer does: every pixel comes from it.\n"
                       "\n"
                       "Commands:\n"
                       "  info FILE...            describe each file as the module reads it\n"
                       "  convert FILE OUT        write FILE as PNG, PBM, PGM, PPM or PAM\n"
                       "  convert FILE... -d DIR  convert every FILE into the folder DIR\n"
                       "\n"
                       "Options:\n") +
           kModuleOption +
           "  --version            show the version\n"
           "\n"
           "'gemimg COMMAND --help' describes a command; 'man gemimg' has the rules.\n" +
           kExitStatus;
}

// The 256 MiB is kMostPipedBytes of input_file.h, and convertHelp states it again, so a new limit
// means editing both. The palette and planes options matter to info because describeFiles opens
// each file with the options a conversion would be given.
std::string infoHelp() {
    return std::string("Usage: gemimg info [OPTION]... FILE...\n"
                       "Describes each FILE as the module reads it: the format name, the image\n"
                       "type, width, height, bits per pixel, resolution, row length and palette;\n"
                       "how many of the file's planes a conversion shows; then the file's own\n"
                       "palette when its header holds one, which colours a conversion uses, and\n"
                       "the header words as the file holds them. FILE '-' is standard input,\n"
                       "read whole (up to 256 MiB), as named pipes are.\n"
                       "\n"
                       "Options:\n"
                       "  --palette file|module  the colours a conversion would use (file)\n"
                       "  --planes file|module   the planes a conversion would show (file)\n") +
           kModuleOption + "\n" + kExitStatus;
}

// Several figures repeat values kept elsewhere: level 6 is kDefaultPngLevel, and the grounds for
// refusal are those of the picture layer's header check. The lines on OUT rest on convertFile
// calling commit last.
std::string convertHelp() {
    // Two worked cases of the palette rules below: with 4 planes, delivered index 0 takes entry 16
    // - 1 - 0 = 15 and index 15 takes entry 0; a palette word of 200 becomes 200 * 255 / 1000 =
    // 51, while 1200 counts as 1000 and gives 255. Option descriptions start after 23 characters,
    // as in kModuleOption, so the lists line up once joined; "--palette file|module" fills that
    // width by itself, so its description begins on the next line.
    return std::string(
               "Usage: gemimg convert [OPTION]... FILE OUT\n"
               "   or: gemimg convert [OPTION]... FILE... -d DIR\n"
               "Writes the picture the module decodes from FILE to OUT ('-' for standard\n"
               "output), or every FILE into DIR (made when missing) as NAME.png, or with the\n"
               "extension of --format. A batch goes on past files that fail, shows a progress\n"
               "bar when standard error is a terminal, and ends with a summary and every\n"
               "failure.\n"
               "\n"
               "FILE '-' is standard input (not in a batch): it and named pipes are read\n"
               "whole into memory, up to 256 MiB, and decoded from there, as in\n"
               "  curl -s URL | gemimg convert - out.png\n"
               "A named pipe that nothing writes to is refused at once, not waited for.\n"
               "\n"
               "Options:\n"
               "  -f, --format FMT     png, pbm, pgm, ppm, pam or pnm; without it the extension\n"
               "                       of OUT decides (it must be given for '-')\n"
               "  -d, --directory DIR  convert every FILE into DIR\n"
               "  -j, --jobs N         a batch converts N files at once (default: one for each\n"
               "                       processor; 1: one after another)\n"
               "  --palette file|module\n"
               "                       file (the default): the file's own XIMG palette where it\n"
               "                       has one the picture can use; module: the module's "
               "colours\n"
               "  --png-level N        how hard PNG output is compressed: 0 (not at all) to 9\n"
               "                       (the smallest files, the slowest); 6 without it\n") +
           kModuleOption +
           "\n"
           "What is written:\n"
           "  monochrome     PNG 1-bit grey, PBM; a delivered bit 1 is white, 0 black;\n"
           "                 in a file's own two colours a 1-bit palette PNG (PBM keeps\n"
           "                 white and black, with a warning: --format ppm for colours)\n"
           "  4 planes       PNG 4-bit palette of the file's own 16 colours when its\n"
           "                 XIMG header holds them, else of the module's\n"
           "  2, 3, 5 to 8 planes\n"
           "                 PNG 8-bit palette: the file's own colours when its XIMG\n"
           "                 header holds one for every value, else the default colours\n"
           "                 of the plane count (gemimg info lists them)\n"
           "  15, 16, 24, 32 planes\n"
           "                 PNG RGB (chunky pixels; 5- and 6-bit channels widened)\n"
           "  8-bit indexed  PNG 8-bit palette of 256: the module's 16 colours, then\n"
           "                 entries 16 to 255 as the grey level of their own index\n"
           "                 (entry i is red = green = blue = i), so that indexes the\n"
           "                 module gives no colour stay distinct and visible\n"
           "  24-bit         PNG RGB, the three bytes of each pixel as delivered\n"
           "PPM and PAM take colours through the palette; PGM takes grey levels (0.299 R\n"
           "+ 0.587 G + 0.114 B); PBM holds monochrome only; PNM is PBM or PPM. Only the\n"
           "pixels inside the width are written.\n"
           "\n"
           "A file is refused as not a GEM raster image when it is shorter than 16 bytes,\n"
           "its version word is 256 or more, its header is shorter than 8 words or longer\n"
           "than the file, it has 0 or more than 32 planes, or its width or height is 0.\n"
           "A file's own palette (XIMG: red, green, blue words of 0 to 1000 per plane value)\n"
           "colours files of 1 to 8 planes; the module delivers plane values complemented,\n"
           "so delivered index n takes entry 2^planes - 1 - n. Each word w becomes round(w\n"
           "* 255 / 1000), above 1000 taken as 1000.\n"
           "\n"
           "A warning says what the picture lacks: for a plane count the module does not\n"
           "show faithfully (other counts than 1 to 8, 15, 16, 24 and 32, or any but 1 and\n"
           "4 with --planes module), for a file's palette that cannot be used (too short,\n"
           "another colour model or marker, or of 8 planes with --planes module), for\n"
           "data that runs out before the last row (the rest is black), and for 8-bit\n"
           "indexes the module gives no colour. OUT appears only when complete:\n"
           "it is written under a temporary name in its folder and renamed at the end\n"
           "(a device or a named pipe is written directly).\n"
           "\n" +
           kExitStatus;
}

} // namespace

// With no default case, a compiler that warns about unhandled enumerators points out a Command
// added without a help text; until it has one, such a value gets the program's help.
std::string helpText(Command command) {
    switch (command) {
    case Command::Info:
        return infoHelp();
    case Command::Convert:
        return convertHelp();
    // Without a command the reader gets the program's help, which lists the commands.
    case Command::None:
        break;
    }
    return programHelp();
}

// The newline is part of the text, as in the help texts, so it can be printed as it stands.
std::string versionText() {
    return "gemimg " GEMIMG_VERSION "\n";
}

} // namespace gemimg::tool
