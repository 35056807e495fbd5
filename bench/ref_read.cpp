// Reference for the product's size: a program built the same way (static run time, stripped)
// that only reads a text file line by line with std::ifstream, as the preview reads
// Storage.xml.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ifstream in(argv[1]);
    if (!in.is_open()) return 1;
    std::string line;
    size_t characters = 0;
    while (std::getline(in, line)) characters += line.size();
    return characters > 0 ? 0 : 1;
}
