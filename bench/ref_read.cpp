// Reference for the product's size: a program built the same way (static run time, stripped)
// that only reads a text file line by line through the C run time into a std::string, as the
// preview reads Storage.xml.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::FILE* in = std::fopen(argv[1], "rt");
    if (!in) return 1;
    std::string line;
    size_t characters = 0;
    for (int c; (c = std::getc(in)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        characters += line.size();
        line.clear();
    }
    std::fclose(in);
    return characters > 0 ? 0 : 1;
}
