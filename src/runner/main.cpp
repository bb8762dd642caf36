// Process entry of the runner.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("\n***************************************\n*     Vexa Games Runner v%d.%d(%d)[r%d]    *\n"
              "***************************************\t \n",
              1, 0, 999, 32908);
  return 0;
}
