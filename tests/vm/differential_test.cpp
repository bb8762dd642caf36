// The same small programs written twice, as compiled entries against the compiled-code interface and
// as assembled bytecode, loaded from one data file and run once each way. Both must give the same
// outcome: the result's kind and bits, or the error text. Where the two paths follow different
// rules, the row states what each gives.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/value_compare.h"
#include "script/compiled_code.h"
#include "script/fake_world.h"
#include "script/function_table.h"
#include "script/variable_names.h"
#include "vm/vm_fixture.h"

namespace {

// ---- names the compiled entries link ----
FunctionRef FN_abs{"abs", -1};
// Call reads f.id when an entry runs, so the -1 must have been replaced by a real id by then.
// g_functions hands these objects to the loader, so a new reference has to be listed there as
// well.
FunctionRef FN_string_copy{"string_copy", -1};
FunctionRef FN_array_length{"array_length", -1};
FunctionRef FN_NewARSArray{"@@NewARSArray@@", -1};
FunctionRef FN_NewObject{"@@NewObject@@", -1};
FunctionRef FN_throw{"@@throw@@", -1};
FunctionRef FN_finish_catch{"@@finish_catch@@", -1};
FunctionRef FN_math_set_epsilon{"math_set_epsilon", -1};
FunctionRef FN_sub2{"sub2", -1};
FunctionRef FN_down{"down", -1};
FunctionRef FN_second{"second", -1};
FunctionRef FN_forever{"forever", -1};

VariableRef VR_log{"log", 100000};
VariableRef VR_e{"e", 100001};
VariableRef VR_x{"x", 100002};

FunctionRef* g_functions[] = {&FN_abs,   &FN_string_copy,  &FN_array_length,      &FN_NewARSArray,
                              &FN_NewObject, &FN_throw,    &FN_finish_catch,      &FN_math_set_epsilon,
                              &FN_sub2,  &FN_down,         &FN_second,            &FN_forever,
                              nullptr};
VariableRef* g_variables[] = {&VR_log, &VR_e, &VR_x, nullptr};
// Must equal the number of references in g_variables before the closing nullptr, since RunOne
// passes the count and the list side by side.
constexpr int32_t kUserNames = 3;

// Lies past 100000 to 100002, the ids given to log, e and x above, so it cannot be mistaken for
// one of them. a_with spells the same number in its text, so the two must change together.
constexpr int32_t kTag = 100050;  // an instance variable written as a raw id on both sides

// ---- a cell the compiled entries own, released on every exit ----
struct Cell {
  // Starting as undefined lets a cell that was never filled go through the destructor like a
  // filled one.
  RValue r = RValue_Undefined();
  Cell() = default;
  explicit Cell(RValue v) : r(v) {}
  // A member-wise copy would leave two cells holding the same string or object reference, and both
  // destructors would release it.
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;
  ~Cell() { RValue_Release(&r); }
};

// Moves the cell's value into the caller's slot. The old content of result is released before it
// is overwritten, and the cell is reset to undefined so that its destructor does not release what
// the caller now holds.
RValue* Return(RValue* result, Cell& c) {
  RValue_Release(result);
  *result = c.r;
  c.r = RValue_Undefined();
  return result;
}

// The value returned is owned by the caller: put it in a Cell, or release it by hand.
RValue Text(const char* s) {
  RValue v = RValue_Undefined();
  RValue_InitCString(&v, s);
  return v;
}

// Arguments are given in source order, first one first, while the bytecode pushes them last one
// first. ptrs has room for eight; the entries here pass three at most, and an empty list calls
// with a count of 0.
void Call(VXObjectBase* self, VXObjectBase* other, Cell& out, FunctionRef& f, std::initializer_list<RValue*> args) {
  RValue* ptrs[8];
  int32_t n = 0;
  for (RValue* a : args) ptrs[n++] = a;
  Code_CallFunction(self, other, &out.r, n, f.id, ptrs);
}

// ---- operands of the arithmetic and comparison rows ----
// "d:1.5" real, "i:7" int32, "l:7" int64, "b:1" bool, "s:text" string, "u" undefined.
RValue OperandValue(const std::string& o) {
  // A lone "u" has no payload, and "s:" is exactly two characters long, so both give an empty t.
  // For "s:" that is the empty string operand.
  const std::string t = o.size() > 2 ? o.substr(2) : "";
  switch (o[0]) {
    // strtod also accepts "inf", "-inf" and "nan", which the comparison rows use as operands.
    case 'd': return RValue_Real(std::strtod(t.c_str(), nullptr));
    case 'i': return RValue_Int32(static_cast<int32_t>(std::strtoll(t.c_str(), nullptr, 10)));
    case 'l': return RValue_Int64(std::strtoll(t.c_str(), nullptr, 10));
    case 'b': return RValue_Bool(t == "1");
    case 's': return Text(t.c_str());
    default: return RValue_Undefined();
  }
}

// The operands of a row lie in two global variables, set before each run: the bytecode cannot make
// every kind as a constant (a conversion to a value gives a real from an integer).
constexpr int32_t kLeftId = 100040, kRightId = 100041;
// Owned here and replaced by RunOperatorRows for each row. RunOne copies them into the two globals
// after the program is built, once per path.
RValue g_left = RValue_Undefined(), g_right = RValue_Undefined();

// The signature the entry table expects of a compiled function. The parameter names are fixed, so
// bodies can refer to self, other, result, argc and args.
#define ENTRY(name) RValue* name(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, RValue** args)
#define UNUSED (void)self, (void)other, (void)argc, (void)args

// Builds an entry that fetches both operands from the globals, lets body fill r, and hands r over.
// A comma outside parentheses in body would be taken as a further macro argument, which is why the
// += body has an extra pair around its two calls.
#define BINARY(name, body)          \
  ENTRY(name) {                     \
    UNUSED;                         \
    Cell a(RValue_Unset()), b(RValue_Unset()), r;                   \
    GlobalVar_Get(kLeftId, ARRAY_INDEX_NONE, &a.r, false, false);  \
    GlobalVar_Get(kRightId, ARRAY_INDEX_NONE, &b.r, false, false); \
    body;                           \
    return Return(result, r);       \
  }
// Among these entries, the ordering ones test for the exact results they accept: <= takes 0 or -1
// instead of "not 1", so a result outside these counts as false. != is the plain opposite of ==,
// which makes NaN != NaN true here. Orderings pass true as the last argument of RValue_Compare,
// equality passes false.
BINARY(c_add, RValueOp_Add_VV(&r.r, &a.r, &b.r))
BINARY(c_sub, RValueOp_Sub_VV(&r.r, &a.r, &b.r))
BINARY(c_mul, RValueOp_Mul_VV(&r.r, &a.r, &b.r))
BINARY(c_div, RValueOp_Div_VV(&r.r, &a.r, &b.r))
BINARY(c_add_i2, RValueOp_Add_VI(&r.r, &a.r, 2))
BINARY(c_sub_i2, RValueOp_Sub_VI(&r.r, &a.r, 2))
BINARY(c_add_assign, (RValueOp_AddAssign_V(&a.r, &b.r), RValueOp_Assign(&r.r, &a.r)))
BINARY(c_lt, r.r = RValue_Bool(RValue_Compare(&a.r, &b.r, Math_Epsilon, true) == -1))
BINARY(c_le, { int k = RValue_Compare(&a.r, &b.r, Math_Epsilon, true); r.r = RValue_Bool(k == 0 || k == -1); })
BINARY(c_eq, r.r = RValue_Bool(RValue_Compare(&a.r, &b.r, Math_Epsilon, false) == 0))
BINARY(c_ne, r.r = RValue_Bool(RValue_Compare(&a.r, &b.r, Math_Epsilon, false) != 0))
BINARY(c_gt, { int k = RValue_Compare(&a.r, &b.r, Math_Epsilon, true); r.r = RValue_Bool(k == 1); })

struct Op {
  const char* name;
  // Reads its operands from the globals itself. With a constant right side it still fetches the
  // right one, which is then undefined and goes unused.
  CompiledFunction compiled;
  const char* tail;  // the bytecode after both operands (or after the left one for a constant right)
  bool constantRight = false;
};
// The tail finds the left operand below and the right one on top of the stack, so sub and div work
// as left minus right and left divided by right.
const Op kAdd{"+", c_add, "add.v.v\nret.v"};
const Op kSub{"-", c_sub, "sub.v.v\nret.v"};
const Op kMul{"*", c_mul, "mul.v.v\nret.v"};
const Op kDiv{"/", c_div, "div.v.v\nret.v"};
// The type letters name the top of the stack first: in add.i.v the top is the pushed int32 2 and
// below it lies the left operand as a value.
const Op kAddI2{"+ 2", c_add_i2, "push.i 2\nadd.i.v\nret.v", true};
const Op kSubI2{"- 2", c_sub_i2, "push.i 2\nsub.i.v\nret.v", true};
const Op kAddAssign{"+=", c_add_assign, "add.v.v\nret.v"};
// A set instruction leaves a raw bool, and ret.v returns a value, so conv.b.v has to come between
// them.
const Op kLt{"<", c_lt, "set.v.v lt\nconv.b.v\nret.v"};
const Op kLe{"<=", c_le, "set.v.v le\nconv.b.v\nret.v"};
const Op kEq{"==", c_eq, "set.v.v eq\nconv.b.v\nret.v"};
const Op kNe{"!=", c_ne, "set.v.v ne\nconv.b.v\nret.v"};
const Op kGt{">", c_gt, "set.v.v gt\nconv.b.v\nret.v"};

// ---- whole programs ----

// s = 0; for (i = 0; i < 10; ++i) s += i * i; return s
ENTRY(c_loop) {
  UNUSED;
  // sq is scratch space for i * i and is overwritten on each pass. The counter is a real compared
  // with and stepped by integer constants, as in the bytecode. The squares of 0 to 9 add up to
  // 285.
  Cell s(RValue_Real(0)), i(RValue_Real(0)), sq;
  for (; RValueOp_Less_VI(&i.r, 10); RValueOp_AddAssign_I(&i.r, 1)) {
    RValueOp_Mul_VV(&sq.r, &i.r, &i.r);
    RValueOp_AddAssign_V(&s.r, &sq.r);
  }
  return Return(result, s);
}
const char* a_loop =
    ".locals 2\n"
    "push.d 0\nconv.d.v\npop.v.v local.s\n"
    "push.d 0\nconv.d.v\npop.v.v local.i\n"
    "top:\n"
    "push.v local.i\npush.i 10\nset.i.v lt\nbf done\n"
    "push.v local.s\npush.v local.i\npush.v local.i\nmul.v.v\nadd.v.v\npop.v.v local.s\n"
    "push.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\n"
    "b top\n"
    "done:\n"
    "push.v local.s\nret.v";

// t = ""; repeat 3: t += "ab"; return t + "!"
ENTRY(c_text) {
  UNUSED;
  // The count runs down from 3, so the body sees 3, 2 and 1 and stops at 0, giving "ababab" before
  // the "!" is added.
  Cell t(Text("")), n(RValue_Real(3));
  while (RValueOp_Greater_VI(&n.r, 0)) {
    RValueOp_AddAssign_S(&t.r, "ab");
    RValueOp_AddAssign_I(&n.r, -1);
  }
  Cell bang(Text("!")), r;
  RValueOp_Add_VV(&r.r, &t.r, &bang.r);
  return Return(result, r);
}
const char* a_text =
    ".locals 2\n"
    "push.s \"\"\nconv.s.v\npop.v.v local.t\n"
    "push.d 3\nconv.d.v\npop.v.v local.n\n"
    "top:\n"
    "push.v local.n\npush.i 0\nset.i.v gt\nbf done\n"
    "push.v local.t\npush.s \"ab\"\nconv.s.v\nadd.v.v\npop.v.v local.t\n"
    "push.v local.n\npush.i -1\nadd.i.v\npop.v.v local.n\n"
    "b top\n"
    "done:\n"
    "push.v local.t\npush.s \"!\"\nconv.s.v\nadd.v.v\nret.v";

// global.log = 5; global.log *= 3; return global.log - 1
ENTRY(c_globals) {
  UNUSED;
  Cell v(RValue_Real(5));
  GlobalVar_Set(VR_log.id, ARRAY_INDEX_NONE, &v.r);
  // Cell cannot be copied, but here the temporary initialises g directly (guaranteed since C++17),
  // so no copy constructor is called.
  Cell g = Cell(RValue_Unset());
  GlobalVar_Get(VR_log.id, ARRAY_INDEX_NONE, &g.r, false, false);
  Cell three(RValue_Real(3));
  RValueOp_MulAssign_V(&g.r, &three.r);
  GlobalVar_Set(VR_log.id, ARRAY_INDEX_NONE, &g.r);
  // Reads the variable again instead of reusing g, so the result shows that the second store
  // arrived: 5 * 3 = 15, less 1 gives 14.
  Cell back(RValue_Unset()), r;
  GlobalVar_Get(VR_log.id, ARRAY_INDEX_NONE, &back.r, false, false);
  RValueOp_Sub_VI(&r.r, &back.r, 1);
  return Return(result, r);
}
// The 1 is pushed as a real, while the compiled entry subtracts an integer constant. As the left
// side is a real, both give a real 14.
const char* a_globals =
    "push.d 5\nconv.d.v\npop.v.v global.log\n"
    "push.v global.log\npush.d 3\nconv.d.v\nmul.v.v\npop.v.v global.log\n"
    "push.v global.log\npush.d 1\nconv.d.v\nsub.v.v\nret.v";

// a = [10, 20, 30]; return a[0] * 100 + a[2] + array_length(a) / 10
ENTRY(c_array) {
  UNUSED;
  Cell ten(RValue_Real(10)), twenty(RValue_Real(20)), thirty(RValue_Real(30)), a;
  Call(self, other, a, FN_NewARSArray, {&ten.r, &twenty.r, &thirty.r});
  Cell first, last, len, sum;
  // RValueOp_Index yields a pointer to the element, and the assignment takes the value into a cell
  // of its own. Indices 0 and 2 exist in the three-element array, so no null test is made, unlike
  // in c_array_out.
  RValueOp_Assign(&first.r, RValueOp_Index(&a.r, 0));
  RValueOp_Assign(&last.r, RValueOp_Index(&a.r, 2));
  Call(self, other, len, FN_array_length, {&a.r});
  RValueOp_Mul_VI(&sum.r, &first.r, 100);
  RValueOp_AddAssign_V(&sum.r, &last.r);
  Cell tenth;
  // The divisor is a real, as in the bytecode. With two integers the division would truncate 3 /
  // 10 to 0; this way the sum is 1000 + 30 + 0.3.
  RValueOp_Div_VD(&tenth.r, &len.r, 10);
  RValueOp_AddAssign_V(&sum.r, &tenth.r);
  return Return(result, sum);
}
// The elements are pushed as 30, 20, 10, which leaves the first argument on top. For a[0] and a[2]
// the index is pushed first, and the push of local.a[] uses it up.
const char* a_array =
    ".locals 1\n"
    "push.d 30\nconv.d.v\npush.d 20\nconv.d.v\npush.d 10\nconv.d.v\ncall.i @@NewARSArray@@ 3\npop.v.v local.a\n"
    "push.i 0\npush.v local.a[]\npush.d 100\nconv.d.v\nmul.v.v\n"
    "push.i 2\npush.v local.a[]\nadd.v.v\n"
    "push.v local.a\ncall.i array_length 1\npush.d 10\nconv.d.v\ndiv.v.v\nadd.v.v\nret.v";

// a = [1]; return a[3]
ENTRY(c_array_out) {
  UNUSED;
  Cell one(RValue_Real(1)), a, r;
  Call(self, other, a, FN_NewARSArray, {&one.r});
  // Index 3 is outside the one-element array, and the expected outcome is the error raised by this
  // call. Had it returned instead, r would come back as an element or undefined and the row would
  // fail.
  RValue* e = RValueOp_Index(&a.r, 3);
  if (e != nullptr) RValueOp_Assign(&r.r, e);
  return Return(result, r);
}
const char* a_array_out =
    ".locals 1\n"
    "push.d 1\nconv.d.v\ncall.i @@NewARSArray@@ 1\npop.v.v local.a\n"
    "push.i 3\npush.v local.a[]\nret.v";

// st = { x : 3 }; st.x = st.x + 4; return st.x
ENTRY(c_struct) {
  UNUSED;
  Cell name(Text("x")), three(RValue_Real(3)), st;
  // The member is created from the text "x", while the accesses below go by VR_x.id. The result is
  // 7 only if both lead to the same member.
  Call(self, other, st, FN_NewObject, {&name.r, &three.r});
  Cell x(RValue_Unset()), sum;
  Var_Get(st.r.obj, VR_x.id, ARRAY_INDEX_NONE, &x.r, false, false);
  RValueOp_Add_VI(&sum.r, &x.r, 4);
  Var_Set(st.r.obj, VR_x.id, ARRAY_INDEX_NONE, &sum.r);
  // Read into a fresh cell: returning sum would give 7 even if the store had not reached the
  // struct.
  Cell back(RValue_Unset());
  Var_Get(st.r.obj, VR_x.id, ARRAY_INDEX_NONE, &back.r, false, false);
  return Return(result, back);
}
const char* a_struct =
    ".locals 1\n"
    "push.d 3\nconv.d.v\npush.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 2\npop.v.v local.st\n"
    "push.v local.st\npush.i -9\npush.v stack.x\npush.i 4\nadd.i.v\n"
    "push.v local.st\npush.i -9\npop.v.v stack.x\n"
    "push.v local.st\npush.i -9\npush.v stack.x\nret.v";

// return abs(-3.5) * 10 + string_length(string_copy("hello", 2, 3)); string_copy's argument order shows
ENTRY(c_builtins) {
  UNUSED;
  Cell m(RValue_Real(-3.5)), a, h(Text("hello")), two(RValue_Real(2)), three(RValue_Real(3)), s;
  Call(self, other, a, FN_abs, {&m.r});
  Call(self, other, s, FN_string_copy, {&h.r, &two.r, &three.r});
  Cell r;
  RValueOp_Mul_VI(&r.r, &a.r, 10);
  Cell bar(Text("|"));
  Cell t;
  RValueOp_Add_VV(&t.r, &bar.r, &s.r);
  Cell rt;
  // Adding a number to a text with RValueOp_Add_VV would read the text as a number, as the 1.5 +
  // "2.7" row shows. The builder instead appends 35 and "|ell" as text. Its buffer is turned into
  // rt before it is freed.
  CodeTextBuilder b;
  RValueOp_AppendToText(&b, &r.r);
  RValueOp_AppendToText(&b, &t.r);
  rt.r = Text(b.text);
  CodeTextBuilder_Free(&b);
  return Return(result, rt);
}
// conv.v.s makes the 35 a string, so that the additions join text. string_copy's arguments go on
// as 3, 2, "hello"; it leaves "ell" on top, the first add.v.s gives "|ell" and the second
// "35|ell". Swapping position and count would copy other characters.
const char* a_builtins =
    "push.d -3.5\nconv.d.v\ncall.i abs 1\npush.d 10\nconv.d.v\nmul.v.v\nconv.v.s\n"
    "push.s \"|\"\n"
    "push.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.s \"hello\"\nconv.s.v\ncall.i string_copy 3\n"
    "add.v.s\nadd.v.s\nret.v";

// sub2(a, b) = a - b; main: return sub2(10, 3)
ENTRY(c_sub2) {
  UNUSED;
  ArgPack p;
  // Arranges the incoming arguments as the two declared parameters. The pointers are used before
  // ArgPack_Free, and the difference is already in r by then.
  ArgPack_Build(&p, argc, 2, args);
  Cell r;
  RValueOp_Sub_VV(&r.r, p.pointers[0], p.pointers[1]);
  ArgPack_Free(&p);
  return Return(result, r);
}
const char* a_sub2 = ".args 2\npush.v argument.0\npush.v argument.1\nsub.v.v\nret.v";
ENTRY(c_call_script) {
  UNUSED;
  Cell ten(RValue_Real(10)), three(RValue_Real(3)), r;
  Call(self, other, r, FN_sub2, {&ten.r, &three.r});
  return Return(result, r);
}
// 3 is pushed before 10 because the first argument must end up on top. In the wrong order the
// result would be -7 instead of 7.
const char* a_call_script = "push.d 3\nconv.d.v\npush.d 10\nconv.d.v\ncall.i sub2 2\nret.v";

// second(a, b) = b; main: return second(1): the missing argument reads undefined
ENTRY(c_second) {
  UNUSED;
  ArgPack p;
  // One argument arrives but two parameters are declared, so pointers[1] can be read although args
  // has no second element. It stands for undefined.
  ArgPack_Build(&p, argc, 2, args);
  Cell r;
  RValueOp_Assign(&r.r, p.pointers[1]);
  ArgPack_Free(&p);
  return Return(result, r);
}
const char* a_second = ".args 2\npush.v argument.1\nret.v";
ENTRY(c_call_missing) {
  UNUSED;
  Cell one(RValue_Real(1)), r;
  Call(self, other, r, FN_second, {&one.r});
  return Return(result, r);
}
const char* a_call_missing = "push.d 1\nconv.d.v\ncall.i second 1\nret.v";

// down(n) = n <= 0 ? 7 : down(n - 1); main: down(2000)
ENTRY(c_down) {
  UNUSED;
  ArgPack p;
  ArgPack_Build(&p, argc, 1, args);
  Cell r;
  // The end of the recursion. From down(2000) the argument falls by one per call to 0, which makes
  // 2001 nested calls, and the 7 is handed back through each of them.
  if (RValueOp_LessEqual_VI(p.pointers[0], 0)) {
    r.r = RValue_Real(7);
  } else {
    Cell n;
    RValueOp_Sub_VI(&n.r, p.pointers[0], 1);
    Call(self, other, r, FN_down, {&n.r});
  }
  ArgPack_Free(&p);
  return Return(result, r);
}
// bf takes the branch when n <= 0 is false, so the code straight after it is the end case and rec:
// is the recursive one.
const char* a_down =
    ".args 1\n"
    "push.v argument.0\npush.i 0\nset.i.v le\nbf rec\n"
    "push.d 7\nconv.d.v\nret.v\n"
    "rec:\n"
    "push.v argument.0\npush.i 1\nsub.i.v\ncall.i down 1\nret.v";
ENTRY(c_deep) {
  UNUSED;
  Cell n(RValue_Real(2000)), r;
  Call(self, other, r, FN_down, {&n.r});
  return Return(result, r);
}
const char* a_deep = "push.d 2000\nconv.d.v\ncall.i down 1\nret.v";

// forever(n) = forever(n + 1); main: forever(0). Only the depth limit ends it.
ENTRY(c_forever) {
  UNUSED;
  ArgPack p;
  ArgPack_Build(&p, argc, 1, args);
  Cell n, r;
  RValueOp_Add_VI(&n.r, p.pointers[0], 1);
  // Freed before the call because n already holds the next argument and the call does not return
  // normally: the depth error leaves through it as an exception, which would skip a later
  // ArgPack_Free.
  ArgPack_Free(&p);
  Call(self, other, r, FN_forever, {&n.r});
  return Return(result, r);
}
const char* a_forever = ".args 1\npush.v argument.0\npush.i 1\nadd.i.v\ncall.i forever 1\nret.v";
ENTRY(c_forever_main) {
  UNUSED;
  Cell zero(RValue_Real(0)), r;
  Call(self, other, r, FN_forever, {&zero.r});
  return Return(result, r);
}
// conv.i.v turns the integer 0 into a real, matching the RValue_Real(0) that the compiled main
// passes.
const char* a_forever_main = "push.i 0\nconv.i.v\ncall.i forever 1\nret.v";

// try { throw "boom" } catch (e) { return e + "!" }
ENTRY(c_throw) {
  UNUSED;
  Cell r;
  try {
    Cell boom(Text("boom")), ignored;
    Call(self, other, ignored, FN_throw, {&boom.r});
    // Reached only if the throw call returns. The different text then makes the row fail visibly.
    r.r = Text("not caught");
  } catch (const VXARSException& ex) {
    Cell e, ignored, bang(Text("!"));
    // The thrown value is taken from the exception into a cell before @@finish_catch@@ is called,
    // the same order as in the bytecode, which stores it in global.e first.
    RValueOp_Assign(&e.r, &ex.value);
    Call(self, other, ignored, FN_finish_catch, {});
    RValueOp_Add_VV(&r.r, &e.r, &bang.r);
  }
  return Return(result, r);
}
// Needs a label named catch in the program it is joined to: @catch is its address, pushed last and
// therefore the first argument of @@try_hook@@. popz.v discards the result of the call.
const std::string kTryStart = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
// Placed at the end of the guarded code, so it runs when nothing was thrown. The catch part calls
// @@finish_catch@@ instead.
const std::string kTryEnd = "call.i @@try_unhook@@ 0\npopz.v\n";
// Control reaches catch: with the thrown value on the stack, and pop.v.v global.e takes it off.
// This string is built at start-up from kTryStart and kTryEnd, so those must stay defined above it
// in this file.
const std::string a_throw = kTryStart +
                            "push.s \"boom\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\n" + kTryEnd +
                            "push.s \"not caught\"\nconv.s.v\nret.v\n"
                            "catch:\npop.v.v global.e\ncall.i @@finish_catch@@ 0\npopz.v\n"
                            "push.v global.e\npush.s \"!\"\nconv.s.v\nadd.v.v\nret.v";

// try { x = 1 div 0 (integers) } catch { return "caught" }; a thrown number passes unchanged
ENTRY(c_catch_error) {
  UNUSED;
  Cell r;
  try {
    // Both operands have to be int32. With reals, 1 / 0 gives infinity, as an arithmetic row
    // shows, and there would be nothing to catch.
    Cell one(RValue_Int32(1)), zero(RValue_Int32(0)), q;
    RValueOp_Div_VV(&q.r, &one.r, &zero.r);
    r.r = Text("not caught");
  } catch (const VXARSException&) {
    Cell ignored;
    Call(self, other, ignored, FN_finish_catch, {});
    r.r = Text("caught");
  }
  return Return(result, r);
}
// div.i.i works on raw integers, so its result would be dropped with popz.i. In the catch part the
// first popz.v discards the error value, which this program does not look at.
const std::string a_catch_error = kTryStart +
                                  "push.i 1\npush.i 0\ndiv.i.i\npopz.i\n" + kTryEnd +
                                  "push.s \"not caught\"\nconv.s.v\nret.v\n"
                                  "catch:\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
                                  "push.s \"caught\"\nconv.s.v\nret.v";

// An error outside any try ends the code with its message.
ENTRY(c_uncaught_throw) {
  UNUSED;
  Cell v(RValue_Real(42)), ignored;
  Call(self, other, ignored, FN_throw, {&v.r});
  // Not reached while the throw works, so result is left untouched. The bytecode likewise goes on
  // to return 0, which would not match the expected "error 42".
  return result;
}
const char* a_uncaught_throw = "push.d 42\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\npush.d 0\nconv.d.v\nret.v";

// log = 0; with (object 0) log = log * 10 + tag; return log
ENTRY(c_with) {
  UNUSED;
  Cell zero(RValue_Real(0));
  GlobalVar_Set(VR_log.id, ARRAY_INDEX_NONE, &zero.r);
  RValue target = RValue_Real(0);
  WithScope with(&self, &other);
  // A count above zero means self already points to the first instance, hence a do loop that moves
  // on at its end. With no instance the body is skipped and log stays 0. Tags 1, 2 and 3 are
  // visited last added first: 3, then 32, then 321.
  if (With_Begin(&with.it, &self, &other, &target) > 0) do {
      Cell log(RValue_Unset()), tag(RValue_Unset()), next;
      GlobalVar_Get(VR_log.id, ARRAY_INDEX_NONE, &log.r, false, false);
      Var_Get(self, kTag, ARRAY_INDEX_NONE, &tag.r, false, false);
      RValueOp_Mul_VI(&next.r, &log.r, 10);
      RValueOp_AddAssign_V(&next.r, &tag.r);
      GlobalVar_Set(VR_log.id, ARRAY_INDEX_NONE, &next.r);
    } while (With_Next(&with.it, &self));
  Cell r(RValue_Unset());
  GlobalVar_Get(VR_log.id, ARRAY_INDEX_NONE, &r.r, false, false);
  return Return(result, r);
}
// pushenv goes to end: when there is nothing to visit, and popenv returns to body: while instances
// remain. This matches the test before, and the step after, the compiled loop.
const char* a_with =
    "push.d 0\nconv.d.v\npop.v.v global.log\n"
    "push.i 0\n"
    "pushenv end\n"
    "body:\n"
    "push.v global.log\npush.i 10\nmul.i.v\npush.v self.100050\nadd.v.v\npop.v.v global.log\n"
    "end:\n"
    "popenv body\n"
    "push.v global.log\nret.v";

// math_set_epsilon(0.5); return 1.0 == 1.4
ENTRY(c_epsilon) {
  UNUSED;
  Cell half(RValue_Real(0.5)), ignored, one(RValue_Real(1.0)), r;
  Call(self, other, ignored, FN_math_set_epsilon, {&half.r});
  Cell x(RValue_Real(1.4));
  // Math_Epsilon is read here, after the call, so the new 0.5 applies: 1.0 and 1.4 differ by 0.4
  // and count as equal. With the usual 0.00001 the answer would be false.
  r.r = RValue_Bool(RValue_Compare(&one.r, &x.r, Math_Epsilon, false) == 0);
  return Return(result, r);
}
const char* a_epsilon =
    "push.d 0.5\nconv.d.v\ncall.i math_set_epsilon 1\npopz.v\n"
    "push.d 1.0\nconv.d.v\npush.d 1.4\nconv.d.v\nset.v.v eq\nconv.b.v\nret.v";

// ---- outcome: the kind and exact bits of the result, or the error ----
std::string Describe(const RValue& v) {
  char buf[96];
  switch (v.Kind()) {
    case VALUE_REAL: {
      // The bits are copied out and printed beside the 17 digits, so outcomes also differ where
      // the decimal text may not show it, such as in the payload of a NaN.
      uint64_t bits;
      std::memcpy(&bits, &v.real, 8);
      std::snprintf(buf, sizeof buf, "real %.17g (%016" PRIx64 ")", v.real, bits);
      return buf;
    }
    // A bool keeps its number in the real member and is printed as one, so the compiled true + 1
    // can show up as "bool 2".
    case VALUE_BOOL: std::snprintf(buf, sizeof buf, "bool %.17g", v.real); return buf;
    case VALUE_INT32: std::snprintf(buf, sizeof buf, "int32 %d", v.i32); return buf;
    case VALUE_INT64: std::snprintf(buf, sizeof buf, "int64 %" PRId64, v.i64); return buf;
    case VALUE_STRING: return std::string("string \"") + RValue_StringText(&v) + "\"";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_UNSET: return "unset";
    default: std::snprintf(buf, sizeof buf, "kind %u", v.Kind()); return buf;
  }
}

// The first line of an error text (bytecode errors add where they happened below it).
std::string FirstLine(const std::string& s) {
  // Without a line break find gives npos, and substr then returns the whole text.
  return s.substr(0, s.find('\n'));
}

// One entry in both forms. Its position in the vector is its entry number: number 0 is run, and
// the scripts of a row refer to the others by that number.
struct Piece {
  std::string bytecode;
  CompiledFunction compiled;
};

struct OperatorRow {
  std::string left;
  const Op* op;
  // Used in the label only when the operator has a constant right side; such rows leave it empty.
  std::string right;
  const char* want;
  const char* wantBytecode = nullptr;  // set where the two paths' rules differ
};

class Differential : public VmTest {
 protected:
  // Runs entry 0 of the program the chosen way; the outcome text.
  std::string RunOne(const std::vector<Piece>& pieces, const std::vector<std::pair<std::string, int>>& scripts,
                     bool compiled, int withInstances) {
    // Set before build, so that loading and running both see the chosen mode.
    Program_CompiledBuild = compiled;
    Math_Epsilon = 0.00001;
    VarName_Reset();  // each path loads as a fresh process would: no names left by the other
    std::vector<CompiledEntry> table;
    std::vector<FunctionRef> ids(pieces.size());
    std::vector<std::string> names;
    for (size_t k = 0; k < pieces.size(); ++k) names.push_back("entry" + std::to_string(k));
    // A separate loop, because the table keeps c_str() pointers: adding more names could move the
    // strings and leave earlier pointers dangling. ids has its full size from the start, so
    // &ids[k] stays valid too.
    for (size_t k = 0; k < pieces.size(); ++k) table.push_back({names[k].c_str(), pieces[k].compiled, &ids[k]});
    CompiledTables tables{kUserNames, kUserNames, static_cast<int32_t>(table.size()), g_variables, g_functions,
                          table.data()};
    // The tables point into local vectors of this function, so they have to be withdrawn below
    // before it returns.
    if (compiled) CompiledCode_SetTables(&tables);
    std::vector<Entry> entries;
    for (size_t k = 0; k < pieces.size(); ++k) entries.push_back({names[k], pieces[k].bytecode});
    std::string out;
    if (!build(entries, scripts)) {
      // Matches no expected outcome, so a program that does not load fails its row instead of
      // being skipped.
      out = "load failed";
    } else {
      GlobalVar_Set(kLeftId, ARRAY_INDEX_NONE, &g_left);
      GlobalVar_Set(kRightId, ARRAY_INDEX_NONE, &g_right);
      // Lives in this inner block, so the instances are gone before Runner_Shutdown is called.
      FakeWorld world;
      for (int k = 1; k <= withInstances; ++k) {
        // Instance k gets id 100000 + k, belongs to object 0 and carries k as its tag, which makes
        // the order of visits readable in c_with's result.
        FakeInstance* inst = world.Add(100000 + k, 0);
        RValue v = RValue_Real(k);
        Var_Set(inst, kTag, ARRAY_INDEX_NONE, &v);
      }
      try {
        RValue r = run(0);
        out = Describe(r);
        RValue_Release(&r);
      } catch (const VXARSException& e) {
        out = "error " + FirstLine(e.message);
      }
    }
    // From here on everything runs after a failed load or a caught error as well, so the next run
    // starts clean. The epsilon is put back because c_epsilon changes it.
    Runner_Shutdown();
    CompiledCode_SetTables(nullptr);
    CompiledCode_Unload();
    Program_CompiledBuild = false;
    Math_Epsilon = 0.00001;
    VarName_Reset();
    return out;
  }

  struct Outcome {
    std::string compiled, bytecode;
  };
  Outcome RunBoth(const std::vector<Piece>& pieces, const std::vector<std::pair<std::string, int>>& scripts = {},
                  int withInstances = 0) {
    Outcome o;
    // The same pieces go through two complete load, run and shutdown cycles, so neither path sees
    // variables or instances set by the other.
    o.compiled = RunOne(pieces, scripts, true, withInstances);
    o.bytecode = RunOne(pieces, scripts, false, withInstances);
    return o;
  }

  // want for both paths, or, where their rules differ, wantBytecode for the interpreter. A want
  // ending in "..." names only the start of the outcome.
  static std::string Cut(const std::string& outcome, const char* want) {
    const size_t n = std::strlen(want);
    // An outcome shorter than the fixed part is returned whole, so the comparison fails and prints
    // what really came out.
    if (n >= 3 && std::strcmp(want + n - 3, "...") == 0 && outcome.size() >= n - 3)
      return outcome.substr(0, n - 3) + "...";
    return outcome;
  }
  void Expect(const std::string& label, const Outcome& o, const char* want, const char* wantBytecode) {
    // Without a separate bytecode text the two outcomes must agree in full and equal want. Cut is
    // not applied here, so a trailing "..." works only in rows that set wantBytecode.
    if (wantBytecode == nullptr) {
      EXPECT_EQ(o.compiled, o.bytecode) << label;
      EXPECT_EQ(o.compiled, want) << label << " (compiled)";
    } else {
      EXPECT_EQ(Cut(o.compiled, want), want) << label << " (compiled)";
      EXPECT_EQ(Cut(o.bytecode, wantBytecode), wantBytecode) << label << " (bytecode)";
    }
  }

  // Each row: the operands as the compiled code's constants and as pushes, then the operator.
  void RunOperatorRows(const std::vector<OperatorRow>& rows) {
    for (const OperatorRow& r : rows) {
      // The previous row's values are released before the assignments below overwrite them, since
      // a string operand is owned.
      RValue_Release(&g_left);
      RValue_Release(&g_right);
      g_left = OperandValue(r.left);
      g_right = r.op->constantRight ? RValue_Undefined() : OperandValue(r.right);
      // The numbers in the text are kLeftId and kRightId written out. Left is pushed first, as the
      // tails expect; with a constant right side the tail pushes the second operand itself.
      const std::string code = std::string("push.v global.100040\n") +
                               (r.op->constantRight ? "" : "push.v global.100041\n") + r.op->tail;
      Expect(r.left + " " + r.op->name + " " + r.right, RunBoth({{code, r.op->compiled}}), r.want, r.wantBytecode);
    }
    RValue_Release(&g_left);
    RValue_Release(&g_right);
  }
};

// Wants include the kind and the exact bits, so a changed result type or a last-digit rounding
// difference fails. Integer rows pin wrap-around and truncation: 65536 * 65536 is 2^32, whose low
// 32 bits are 0, and -7 / 2 gives -3, not -4.
TEST_F(Differential, ArithmeticOfEveryKindMix) {
  const std::vector<OperatorRow> rows = {
      {"d:1.5", &kAdd, "d:2.25", "real 3.75 (400e000000000000)"},
      {"d:0.1", &kAdd, "d:0.2", "real 0.30000000000000004 (3fd3333333333334)"},
      {"i:7", &kAdd, "i:2", "int32 9"},
      {"i:2147483647", &kAdd, "i:1", "int32 -2147483648"},
      {"i:7", &kAdd, "d:0.5", "real 7.5 (401e000000000000)"},
      {"d:0.5", &kAdd, "i:7", "real 7.5 (401e000000000000)"},
      {"l:5", &kAdd, "i:2", "int64 7"},
      {"l:9223372036854775807", &kAdd, "l:1", "int64 -9223372036854775808"},
      {"l:5", &kAdd, "d:0.25", "real 5.25 (4015000000000000)"},
      {"s:ab", &kAdd, "s:cd", "string \"abcd\""},
      {"s:", &kAdd, "s:cd", "string \"cd\""},
      // Compiled code reads the text as a real; the interpreter truncates it to an integer first.
      {"d:1.5", &kAdd, "s:2.7", "real 4.2000000000000002 (4010cccccccccccd)", "real 3.5 (400c000000000000)"},
      {"s:ab", &kAdd, "d:1", "error unable to add a number to string", "error DoAdd :: Execution Error"},
      // A bool keeps its kind in compiled code; the interpreter reads it as a real.
      {"b:1", &kAdd, "d:1", "bool 2", "real 2 (4000000000000000)"},
      {"d:1", &kAdd, "u", "error REAL argument is undefined", "error DoAdd :1: undefined value"},
      {"u", &kAdd, "d:1", "error unable to add undefined to a string", "error DoAdd :2: undefined value"},
      {"i:7", &kAddI2, "", "int32 9"},
      // The constant enters compiled code as a real; the interpreter keeps the int32 pair.
      {"i:7", &kSubI2, "", "real 5 (4014000000000000)", "int32 5"},
      {"d:7", &kSub, "d:2.5", "real 4.5 (4012000000000000)"},
      {"i:7", &kSub, "i:9", "int32 -2"},
      {"s:7", &kSub, "d:2", "real 5 (4014000000000000)"},
      {"i:-4", &kMul, "l:2", "int64 -8"},
      {"i:65536", &kMul, "i:65536", "int32 0"},
      {"d:1.5", &kMul, "d:-2", "real -3 (c008000000000000)"},
      {"i:3", &kMul, "s:ab", "string \"ababab\""},
      {"d:2.9", &kMul, "s:ab", "string \"abab\""},
      {"i:0", &kMul, "s:ab", "string \"\""},
      {"s:ab", &kMul, "i:3", "error invalid type for *= lhs=ab (type=1), rhs=3 (type=7)",
       "error DoMul :: Execution Error"},
      {"i:7", &kDiv, "i:2", "int32 3"},
      {"i:-7", &kDiv, "i:2", "int32 -3"},
      {"i:7", &kDiv, "d:2", "real 3.5 (400c000000000000)"},
      {"i:-4", &kDiv, "l:2", "int64 -2"},
      {"d:1", &kDiv, "d:0", "real inf (7ff0000000000000)"},
      {"d:-1", &kDiv, "d:0", "real -inf (fff0000000000000)"},
      {"d:0", &kDiv, "d:0", "real -nan (fff8000000000000)"},
      {"i:-2147483648", &kDiv, "i:-1", "int32 -2147483648"},
      {"d:1", &kAddAssign, "s:2", "real 3 (4008000000000000)"},
  };
  RunOperatorRows(rows);
}

TEST_F(Differential, ComparisonsWithTheEpsilon) {
  const std::vector<OperatorRow> rows = {
      {"d:0.30000000000000004", &kEq, "d:0.3", "bool 1"},
      {"d:1", &kLt, "d:1.000001", "bool 0"},
      {"d:1", &kLe, "d:1.000001", "bool 1"},
      {"d:1.00002", &kGt, "d:1", "bool 1"},
      {"d:1.000001", &kGt, "d:1", "bool 0"},
      {"i:3", &kLt, "d:3.5", "bool 1"},
      {"l:5", &kEq, "i:5", "bool 1"},
      {"d:0.5", &kEq, "b:1", "bool 0"},
      {"d:inf", &kEq, "d:inf", "bool 1"},
      {"d:inf", &kEq, "d:-inf", "bool 0"},
      {"d:nan", &kEq, "d:nan", "bool 0"},
      // NaN orders nowhere: compiled != is "not equal", the interpreter's != is false too.
      {"d:nan", &kNe, "d:nan", "bool 1", "bool 0"},
      {"s:abc", &kLt, "s:abd", "bool 1"},
      {"s:abc", &kEq, "s:abc", "bool 1"},
      {"s:b", &kGt, "s:abc", "bool 1"},
      {"d:1", &kEq, "s:zz", "bool 0"},
      {"d:1", &kNe, "s:zz", "bool 1"},
      {"u", &kEq, "u", "bool 1"},
      {"u", &kEq, "d:0", "bool 0"},
      {"u", &kNe, "d:0", "bool 1"},
      {"u", &kLt, "d:0", "bool 0"},
  };
  RunOperatorRows(rows);
}

TEST_F(Differential, Programs) {
  struct Row {
    const char* label;
    std::vector<Piece> pieces;
    // Pairs a script name with the index of its piece: {"sub2", 1} makes the second piece callable
    // as sub2.
    std::vector<std::pair<std::string, int>> scripts;
    const char* want;
    const char* wantBytecode = nullptr;
    int instances = 0;
  };
  const Row rows[] = {
      {"loop with locals", {{a_loop, c_loop}}, {}, "real 285 (4071d00000000000)"},
      {"text building", {{a_text, c_text}}, {}, "string \"ababab!\""},
      {"global variables", {{a_globals, c_globals}}, {}, "real 14 (402c000000000000)"},
      {"array literal and reads", {{a_array, c_array}}, {}, "real 1030.3 (4090193333333333)"},
      {"array read past its end", {{a_array_out, c_array_out}}, {},
       "error index out of bounds request 3 maximum size is 1",
       "error Push :: Execution Error - Variable Index [3] out of range [1] - ..."},
      // Member names given at run time share the ids the code's VARI names have.
      {"struct members", {{a_struct, c_struct}}, {}, "real 7 (401c000000000000)"},
      {"script call with two arguments", {{a_call_script, c_call_script}, {a_sub2, c_sub2}}, {{"sub2", 1}},
       "real 7 (401c000000000000)"},
      {"missing argument", {{a_call_missing, c_call_missing}, {a_second, c_second}}, {{"second", 1}},
       "undefined"},
      {"deep recursion", {{a_deep, c_deep}, {a_down, c_down}}, {{"down", 1}}, "real 7 (401c000000000000)"},
      {"recursion without end", {{a_forever_main, c_forever_main}, {a_forever, c_forever}}, {{"forever", 1}},
       "error Script recursion depth failure in forever - check for recursion that never ends"},
      {"throw and catch", {{a_throw, c_throw}}, {}, "string \"boom!\""},
      {"runtime error caught", {{a_catch_error, c_catch_error}}, {}, "string \"caught\""},
      {"with over three instances", {{a_with, c_with}}, {}, "real 321 (4074100000000000)", nullptr, 3},
      {"with over no instance", {{a_with, c_with}}, {}, "real 0 (0000000000000000)"},
      {"built-in calls", {{a_builtins, c_builtins}}, {}, "string \"35|ell\""},
      {"uncaught throw", {{a_uncaught_throw, c_uncaught_throw}}, {}, "error 42"},
      {"epsilon set by the built-in", {{a_epsilon, c_epsilon}}, {}, "bool 1"},
  };
  for (const Row& r : rows) {
    // Building the outcomes first lets a failing row report its label while the loop goes on to
    // the remaining rows.
    const Outcome o = RunBoth(r.pieces, r.scripts, r.instances);
    Expect(r.label, o, r.want, r.wantBytecode);
  }
}

}  // namespace
