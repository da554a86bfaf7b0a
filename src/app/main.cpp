#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", SI_VERSION_TEXT);
      return 0;
    }
  }
  QCoreApplication app(argc, argv);
  return 0;
}
