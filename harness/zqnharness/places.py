"""Where the harness finds what it drives: the built program and the demo directory the build
lays out (named by ZQN21 and ZQN_DATA_DIR, as CTest sets them, else the plain build in build/),
and the source tree's question sources and examples. These names are the harness's own; the
door never sees them (environment.py)."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.environ.get("ZQN21", os.path.join(ROOT, "build", "zqn21"))
DEMO = os.environ.get("ZQN_DATA_DIR", os.path.join(ROOT, "build", "data", "demo"))
QUESTION_SOURCES = os.path.join(ROOT, "data", "questions")
EXAMPLES = os.path.join(ROOT, "examples")
