package com.brel.sorn.velk.cli.database;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Map;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Passwords are taken out of a URL wherever databases have them. */
class DatabaseUrlTest {
  @ParameterizedTest
  @CsvSource(
      delimiter = ' ',
      value = {
        "mariadb://who:s3@cret@host/db jdbc:mariadb://host/db who s3@cret jdbc:mariadb://who@host/db",
        "mariadb://who:12/3@host/db jdbc:mariadb://host/db who 12/3 jdbc:mariadb://who@host/db",
        "mariadb://who:123@[::1]:33/db jdbc:mariadb://[::1]:33/db who 123 jdbc:mariadb://who@[::1]:33/db",
        "jdbc:mariadb://host:33/db?password=s3@cret&user=who jdbc:mariadb://host:33/db who s3@cret"
            + " jdbc:mariadb://who@host:33/db",
        "jdbc:mariadb://[::1]:33/db?password=s3@cret&user=who jdbc:mariadb://[::1]:33/db who s3@cret"
            + " jdbc:mariadb://who@[::1]:33/db",
        "jdbc:mariadb://a:33,b:33/db?user=who&password=s3@cret jdbc:mariadb://a:33,b:33/db who s3@cret"
            + " jdbc:mariadb://who@a:33,b:33/db",
        "jdbc:mariadb://host/db?user=who&password=s3;cret jdbc:mariadb://host/db who s3;cret"
            + " jdbc:mariadb://who@host/db",
        "jdbc:sqlserver://host:1433;user=who;password=s3@cret jdbc:sqlserver://host:1433 who s3@cret"
            + " jdbc:sqlserver://who@host:1433",
        "jdbc:h2:mem:x;USER=who;PASSWORD=s3&cret;MODE=LEGACY jdbc:h2:mem:x;MODE=LEGACY who s3&cret"
            + " jdbc:h2:mem:x",
        "jdbc:h2:mem:x;PASSWORD=s3?%41;USER=who jdbc:h2:mem:x who s3?%41 jdbc:h2:mem:x",
        "jdbc:h2:mem:;USER=who;PASSWORD=s3cret jdbc:h2:mem: who s3cret jdbc:h2:mem:",
        "jdbc:db2://host:50/db:password=s3@cret;user=who; jdbc:db2://host:50/db who s3@cret"
            + " jdbc:db2://who@host:50/db",
        "jdbc:db2://host/db:keyPassword=k;user=who;password=s3cret"
            + " jdbc:db2://host/db:keyPassword=k who s3cret"
            + " jdbc:db2://who@host/db:keyPassword=***",
        "jdbc:oracle:thin:who/s3cret@//host:15/x jdbc:oracle:thin:@//host:15/x who s3cret"
            + " jdbc:oracle:thin:@//who@host:15/x"
      })
  void aPasswordIsTakenOutOfAnyUrl(
      String text, String address, String user, String password, String shown) {
    DatabaseUrl url = new DatabaseUrl(text, "from", Map.of());
    assertEquals(address, url.jdbc());
    assertEquals(Map.of("user", user, "password", password), Map.copyOf(url.credentials()));
    assertEquals(shown, url.toString());
    assertEquals("at " + shown + " ***", url.stripped("at " + address + " " + password));
  }
}
