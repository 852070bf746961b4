// Writes a generated company into a database file, for trying the program on a large company:
//
//   generate-company PATH [EMPLOYEES [DEPARTMENTS]]
//
// A missing file is created first (with the starter account admin / pelko).

#include "Generator.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: generate-company PATH [EMPLOYEES [DEPARTMENTS]]\n");
        return 2;
    }
    const int employees = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int departments = argc > 3 ? std::atoi(argv[3]) : 1000;
    try {
        generateCompany(QString::fromLocal8Bit(argv[1]), employees, departments);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "generate-company: %s\n", error.what());
        return 1;
    }
    return 0;
}
