#include "app/LomantisApplication.h"

int main(int argc, char** argv) { return tavrin::LomantisApplication::run(argc, argv); }
