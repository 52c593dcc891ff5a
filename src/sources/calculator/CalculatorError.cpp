/*
 * Turns a calculator failure into the Chinese sentence that tells the user how to correct the
 * expression, as a view of a string literal that never expires.
 */
#include "sources/calculator/CalculatorError.h"

namespace tavrin {

std::string_view describe(CalculatorError error) {
    switch (error) {
    case CalculatorError::incomplete: return "算式还不完整，请补充数字、运算符或右括号。";
    case CalculatorError::invalidNumber: return "数字格式无法识别，请检查小数点和中文数字写法。";
    case CalculatorError::ambiguousChineseNumber:
        return "“一万二”这类省略数字有歧义，请写成“一万零二”或“一万二千”。";
    case CalculatorError::divideByZero: return "不能除以零，请修改除数后重试。";
    case CalculatorError::invalidPercentage: return "百分比或折扣范围无法理解，请写成“增加 13%”或“打八折”。";
    case CalculatorError::tooLarge: return "数值超出首批计算范围，请缩小数字或减少运算。";
    case CalculatorError::unsupported: return "首批支持加、减、乘、除、括号、百分比和折扣，请改写算式。";
    }
    // Reached only by a value that matches no case above.
    return "暂时无法理解这个算式，请改用明确的加、减、乘、除和括号。";
}

}  // namespace tavrin
