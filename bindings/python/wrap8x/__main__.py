"""python -m wrap8x: the console command `wrap8x`."""

import sys

from wrap8x._program import main

sys.exit(main())
