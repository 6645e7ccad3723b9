#!/usr/bin/env python3
# Plain texts of Decimal values as python's decimal gives them (29
# significant digits, trailing zeros dropped, no exponent), for the table
# of qem_db_decimal_test.cpp.
from decimal import Decimal, getcontext

getcontext().prec = 29
for text in ['0.1', '-12.3400', '79228162514264337593543950335', '0.0000000000000000000000000001',
             '1.2345678901234567890123456789', '123456789012345678901234567.89', '+5', '1,234.5', ' 42 ',
             '1e3', '0.10', '12345678901234567890', '3.14159265358979323846264338327950', '-2.5e-3']:
    d = +Decimal(text.strip().replace(',', ''))
    print('{u"%s", u"%s"},' % (text, format(d.normalize(), 'f')))
